#include "scriptobjects.h"

#include "scripts.h"

#include <QJSEngine>

namespace beacon::objects {

QJSValue TPelScriptObject::Wrap(QJSEngine* engine, TPelObject* object)
{
    if (!object)
        return QJSValue(QJSValue::NullValue);
    return engine->newQObject(new TPelScriptObject(engine, object)); // owned by the engine
}

QString TPelScriptObject::Text() const { return m_object->GetText(); }
int TPelScriptObject::Ident() const { return m_object->Ident; }
int TPelScriptObject::ObjectType() const { return m_object->ObjectType; }

QString TPelScriptObject::FieldText(const QString& name) const
{
    auto* item = dynamic_cast<TPelItemObject*>(m_object);
    return item ? item->FieldText(name) : QString();
}

bool TPelScriptObject::SetFieldText(const QString& name, const QString& value)
{
    auto* item = dynamic_cast<TPelItemObject*>(m_object);
    TZelField* field = item ? item->Fields.FindField(name) : nullptr;
    if (!field)
        return false;
    try {
        field->SetText(value);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int TPelScriptObject::Count() const
{
    auto* list = dynamic_cast<TPelListObject*>(m_object);
    return list ? list->Count() : 0;
}

QJSValue TPelScriptObject::Item(int index) const
{
    auto* list = dynamic_cast<TPelListObject*>(m_object);
    return Wrap(m_engine, list ? list->GetItem(index) : nullptr);
}

QJSValue TPelScriptObject::FindByPath(const QString& path) const
{
    return Wrap(m_engine, m_object->FindByPath(path));
}

QString TPelScriptObject::GetValue(const QString& name) const
{
    return m_object->GetExtensionValue(name).toString();
}

QString TPelScriptValues::Get(const QString& name) const
{
    if (m_settings)
        return m_settings->value(name);
    return m_fields ? TextOrEmpty(*m_fields, name) : QString();
}

bool TPelScriptValues::Set(const QString& name, const QString& value)
{
    if (!m_fields || name.isEmpty())
        return false;
    TZelField* field = m_fields->FindField(name);
    if (!field)
        field = m_fields->AddField(name, zft_string);
    field->SetAsString(value);
    return true;
}

QJSValue TPelScriptProjects::Find(const QString& name) const
{
    return TPelScriptObject::Wrap(m_engine, m_app ? m_app->FindProject(name) : nullptr);
}

void TPelScriptHost::Writeln(const QJSValue& text)
{
    m_processor->Write(text.toString());
}

void TPelScriptHost::WriteToLog(const QJSValue& text)
{
    m_processor->Write(text.toString());
}

} // namespace beacon::objects
