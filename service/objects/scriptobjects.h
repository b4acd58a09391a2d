#pragma once
// What a script sees of the framework: small QObject wrappers with the few calls a script may
// make on the objects handed to it. Nothing else of the program is reachable from a script.
#include "objectframework.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QJSEngine;

namespace beacon::objects {

class TPelProcesor;

// A framework object as a script sees it (Self, Data and what they lead to).
class TPelScriptObject : public QObject
{
    Q_OBJECT
public:
    TPelScriptObject(QJSEngine* engine, TPelObject* object) : m_engine(engine), m_object(object) {}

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
    static QJSValue Wrap(QJSEngine* engine, TPelObject* object);

private:
    QJSEngine* m_engine;
    TPelObject* m_object;
};

// A list of field values (Values) and the application's settings (Properties, read only).
class TPelScriptValues : public QObject
{
    Q_OBJECT
public:
    TPelScriptValues(TZelFields* fields, const QHash<QString, QString>* settings)
        : m_fields(fields), m_settings(settings) {}

    Q_INVOKABLE QString Get(const QString& name) const;
    Q_INVOKABLE bool Set(const QString& name, const QString& value);

private:
    TZelFields* m_fields;
    const QHash<QString, QString>* m_settings;
};

// The projects of the application by name.
class TPelScriptProjects : public QObject
{
    Q_OBJECT
public:
    TPelScriptProjects(QJSEngine* engine, TPelApplication* app) : m_engine(engine), m_app(app) {}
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
