/*
 * Script wrappers: each call first checks, through Object() or Alive(), that the run the wrapper
 * was made in is still live, then forwards to the framework object, list, fields or settings.
 * Results that lead to other objects are wrapped again with the same alive flag, so they expire
 * together with their source.
 */
#include "scriptobjects.h"

#include "scripts.h"

#include <QJSEngine>

namespace beacon::objects {

QJSValue TPelScriptObject::Wrap(QJSEngine* engine, TPelObject* object, const std::shared_ptr<const bool>& alive)
{
    if (!object)
        return QJSValue(QJSValue::NullValue);
    return engine->newQObject(new TPelScriptObject(engine, object, alive)); // owned by the engine
}

QString TPelScriptObject::Text() const { return Object() ? Object()->GetText() : QString(); }
int TPelScriptObject::Ident() const { return Object() ? Object()->Ident : 0; }
int TPelScriptObject::ObjectType() const { return Object() ? Object()->ObjectType : 0; }

QString TPelScriptObject::FieldText(const QString& name) const
{
    // Only items have fields; lists and other objects answer empty.
    auto* item = dynamic_cast<TPelItemObject*>(Object());
    return item ? item->FieldText(name) : QString();
}

bool TPelScriptObject::SetFieldText(const QString& name, const QString& value)
{
    auto* item = dynamic_cast<TPelItemObject*>(Object());
    TZelField* field = item ? item->Fields.FindField(name) : nullptr;
    if (!field)
        return false;
    // SetText may throw on text the field cannot take; the exception is turned into false so it
    // never reaches the script engine.
    try {
        field->SetText(value);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int TPelScriptObject::Count() const
{
    // Objects that are not lists answer 0 here, and Item answers null.
    auto* list = dynamic_cast<TPelListObject*>(Object());
    return list ? list->Count() : 0;
}

QJSValue TPelScriptObject::Item(int index) const
{
    auto* list = dynamic_cast<TPelListObject*>(Object());
    return Wrap(m_engine, list ? list->GetItem(index) : nullptr, AliveFlag());
}

QJSValue TPelScriptObject::FindByPath(const QString& path) const
{
    return Wrap(m_engine, Object() ? Object()->FindByPath(path) : nullptr, AliveFlag());
}

QString TPelScriptObject::GetValue(const QString& name) const
{
    return Object() ? Object()->GetExtensionValue(name).toString() : QString();
}

QString TPelScriptValues::Get(const QString& name) const
{
    if (!Alive())
        return QString();
    // A wrapper built with settings (Properties) reads only them, never its fields.
    if (m_settings)
        return m_settings->value(name);
    return m_fields ? TextOrEmpty(*m_fields, name) : QString();
}

bool TPelScriptValues::Set(const QString& name, const QString& value)
{
    // Properties have no fields, so they stay read only. An unknown name adds a new string field,
    // so a script can create values.
    if (!Alive() || !m_fields || name.isEmpty())
        return false;
    TZelField* field = m_fields->FindField(name);
    if (!field)
        field = m_fields->AddField(name, zft_string);
    field->SetAsString(value);
    return true;
}

QJSValue TPelScriptProjects::Find(const QString& name) const
{
    return TPelScriptObject::Wrap(m_engine, Alive() && m_app ? m_app->FindProject(name) : nullptr, AliveFlag());
}

void TPelScriptHost::Writeln(const QJSValue& text)
{
    m_processor->Write(text.toString());
}

// Goes through the same processor call as Writeln.
void TPelScriptHost::WriteToLog(const QJSValue& text)
{
    m_processor->Write(text.toString());
}

} // namespace beacon::objects
