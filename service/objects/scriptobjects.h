#pragma once
// What a script sees of the framework: small QObject wrappers with the few calls a script may
// make on the objects handed to it. Nothing else of the program is reachable from a script.
#include "objectframework.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

class QJSEngine;

namespace beacon::objects {

class TPelProcesor;

// The base of the wrappers: a wrapper is valid for the run it was made in. A script may keep one in
// a global variable, but the objects behind it may be gone by the next run, so afterwards every
// call answers as if there were no object.
class TPelScriptBinding : public QObject
{
    Q_OBJECT
public:
    explicit TPelScriptBinding(std::shared_ptr<const bool> alive) : m_alive(std::move(alive)) {}
    bool Alive() const { return m_alive && *m_alive; }
    const std::shared_ptr<const bool>& AliveFlag() const { return m_alive; }

private:
    std::shared_ptr<const bool> m_alive;
};

// A framework object as a script sees it (Self, Data and what they lead to).
class TPelScriptObject : public TPelScriptBinding
{
    Q_OBJECT
public:
    TPelScriptObject(QJSEngine* engine, TPelObject* object, std::shared_ptr<const bool> alive)
        : TPelScriptBinding(std::move(alive)), m_engine(engine), m_object(object) {}

    Q_INVOKABLE QString Text() const;
    Q_INVOKABLE int Ident() const;
    Q_INVOKABLE int ObjectType() const;
    Q_INVOKABLE QString FieldText(const QString& name) const;
    Q_INVOKABLE bool SetFieldText(const QString& name, const QString& value);
    Q_INVOKABLE int Count() const;
    Q_INVOKABLE QJSValue Item(int index) const;
    Q_INVOKABLE QJSValue FindByPath(const QString& path) const;
    Q_INVOKABLE QString GetValue(const QString& name) const;

    // A wrapper the engine owns; null for no object.
    static QJSValue Wrap(QJSEngine* engine, TPelObject* object, const std::shared_ptr<const bool>& alive);

private:
    // The object while the run lasts; nullptr afterwards.
    TPelObject* Object() const { return Alive() ? m_object : nullptr; }
    QJSEngine* m_engine;
    TPelObject* m_object;
};

// A list of field values (Values) and the application's settings (Properties, read only).
class TPelScriptValues : public TPelScriptBinding
{
    Q_OBJECT
public:
    TPelScriptValues(TZelFields* fields, const QHash<QString, QString>* settings, std::shared_ptr<const bool> alive)
        : TPelScriptBinding(std::move(alive)), m_fields(fields), m_settings(settings) {}

    Q_INVOKABLE QString Get(const QString& name) const;
    Q_INVOKABLE bool Set(const QString& name, const QString& value);

private:
    TZelFields* m_fields;
    const QHash<QString, QString>* m_settings;
};

// The projects of the application by name.
class TPelScriptProjects : public TPelScriptBinding
{
    Q_OBJECT
public:
    TPelScriptProjects(QJSEngine* engine, TPelApplication* app, std::shared_ptr<const bool> alive)
        : TPelScriptBinding(std::move(alive)), m_engine(engine), m_app(app) {}
    Q_INVOKABLE QJSValue Find(const QString& name) const;

private:
    QJSEngine* m_engine;
    TPelApplication* m_app;
};

// Writeln and WriteToLog.
class TPelScriptHost : public QObject
{
    Q_OBJECT
public:
    explicit TPelScriptHost(TPelProcesor* processor) : m_processor(processor) {}
    Q_INVOKABLE void Writeln(const QJSValue& text);
    Q_INVOKABLE void WriteToLog(const QJSValue& text);

private:
    TPelProcesor* m_processor;
};

} // namespace beacon::objects
