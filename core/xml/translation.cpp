/*
 * Keeps translations of form texts and dictionary entries in XML files whose root is translate.
 * TWRTranslate owns one TWRMainXML: Open loads the file, or starts an empty document under that
 * name, and look-ups create missing elements so that an empty text is filled with its default and
 * marked translate="true". ReadForm and WriteForm move texts between a TFormTexts and the
 * document. Dictionary puts one TWRTranslate behind a mutex and answers with defaults until a file
 * has opened.
 */
#include "xml/translation.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace beacon {

namespace {

// Serves both as the root name of new files and as the name of the attribute that marks a text
// awaiting translation.
const QString RootName = QStringLiteral("translate");

// Compares names exactly, case included, and returns nullptr when the element has no such
// attribute.
TWRXMLItem* FindAttribute(TWRXMLItem& item, const QString& name)
{
    TWRXMLList& attributes = item.GetAttributes();
    for (int i = 0; i < attributes.Count(); ++i) {
        TWRXMLItem* attr = attributes.GetItem(i);
        if (attr->GetNodeName() == name)
            return attr;
    }
    return nullptr;
}

// Writes a text that still waits for its translation: the element is marked translate="true".
void SetTextToTranslate(TWRXMLItem& item, const QString& text)
{
    item.SetText(text);
    TWRXMLItem* attr = FindAttribute(item, RootName);
    if (!attr)
        attr = item.GetAttributes().AddNode(RootName, XMLNodeAttribute);
    attr->SetText(QStringLiteral("true"));
}

QString FormFileName(const QString& folder, const TFormTexts& form, const QString& name)
{
    // The folder is joined as it stands, so it must end in a separator: "forms/" with form name
    // "Main" and an empty name gives "forms/Main.xml".
    return folder + (name.isEmpty() ? form.name : name) + QStringLiteral(".xml");
}

} // namespace

TranslateMode TranslateModeFromSetting(const QString& value)
{
    // Trims and lower-cases first, so " Write " gives Write; any value other than true or write
    // gives Off.
    const QString mode = value.trimmed().toLower();
    if (mode == QLatin1String("true"))
        return TranslateMode::Translate;
    if (mode == QLatin1String("write"))
        return TranslateMode::Write;
    return TranslateMode::Off;
}

QString DictionaryFileName(const QString& languageFolder, const QString& translateLng)
{
    QString folder = languageFolder;
    // Adds a slash only when one is missing: ("lang", "cs") and ("lang/", "cs") both give
    // "lang/csobeacon.xml", while an empty folder gives the bare file name.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + translateLng + QStringLiteral("obeacon.xml");
}

// ---------------------------------------------------------------------------------------------
// TWRTranslate

void TWRTranslate::Open(const QString& fileName)
{
    auto fresh = std::make_unique<TWRMainXML>();
    // Set before loading, so a file whose DTD declares an external entity aborts; a throw here
    // leaves m_xml as it was.
    fresh->RefuseExternalEntities();
    if (QFileInfo::exists(fileName)) {
        fresh->LoadFrom(fileName);
    } else {
        fresh->New(RootName);
        fresh->SetFileName(fileName);
    }
    // Only a document that opened replaces the current one.
    m_xml = std::move(fresh);
}

void TWRTranslate::GetText(const QString& key, const QString& defaultValue, QString& text)
{
    // Creates missing elements along a relative path; a path from the top that is not found, or an
    // empty path, yields nullptr and answers with the default.
    TWRXMLItem* item = m_xml->FindPath(key, true);
    if (!item) {
        text = defaultValue;
        return;
    }
    text = item->GetText();
    if (!text.isEmpty())
        return;
    // Whether the element was just made or already stood empty, it takes the default and the mark,
    // which modifies the document.
    SetTextToTranslate(*item, defaultValue);
    text = defaultValue;
}

QString TWRTranslate::GetText(const QString& key, const QString& defaultValue)
{
    QString text;
    GetText(key, defaultValue, text);
    return text;
}

QString TWRTranslate::FileName() const
{
    return m_xml->FileName();
}

void TWRTranslate::Save()
{
    m_xml->Save();
}

void TWRTranslate::ReadForm(TFormTexts& form)
{
    TWRXMLList& items = m_xml->GetItems();
    // ReadValue creates the elements it does not find, so reading alone can modify the document.
    const QString caption = items.ReadValue(QStringLiteral("caption"), QString());
    if (!caption.isEmpty())
        form.caption = caption;
    for (TFormText& entry : form.texts) {
        // A component without a name has no element of its own.
        if (entry.component.isEmpty() || entry.property.isEmpty()
            || entry.property.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            continue;
        const QString text = items.ReadValue(entry.component + u'/' + entry.property, QString()).trimmed();
        if (!text.isEmpty())
            entry.value = text;
    }
}

void TWRTranslate::WriteForm(const TFormTexts& form)
{
    TWRXMLList& items = m_xml->GetItems();
    SetTextToTranslate(*items.FindPath(QStringLiteral("caption"), true), form.caption);
    for (const TFormText& entry : form.texts) {
        if (entry.component.isEmpty())
            continue;
        // Only Caption properties and the Text of buttons are stored, with case ignored.
        const bool caption = entry.property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0;
        const bool buttonText = entry.isButton && entry.property.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0;
        if (!caption && !buttonText)
            continue;
        SetTextToTranslate(*items.FindPath(entry.component + u'/' + entry.property, true), entry.value.trimmed());
    }
}

void TranslateForm(const QString& folder, TFormTexts& form, const QString& name)
{
    const QString fileName = FormFileName(folder, form, name);
    if (!QFileInfo::exists(fileName))
        return;
    TWRTranslate file;
    file.Open(fileName);
    file.ReadForm(form);
    // Keeps the elements the look-ups added; an untouched file is not rewritten.
    if (file.XML().Modified())
        file.Save();
}

void StoreFormTexts(const QString& folder, const TFormTexts& form, const QString& name)
{
    TWRTranslate file;
    file.Open(FormFileName(folder, form, name));
    file.WriteForm(form);
    file.Save();
}

// ---------------------------------------------------------------------------------------------
// Dictionary

void Dictionary::Open(const QString& fileName)
{
    QMutexLocker lock(&m_mutex);
    // Cleared first, so if Open throws the dictionary stays closed and Translate answers with
    // defaults.
    m_open = false;
    m_file.Open(fileName);
    m_open = true;
}

void Dictionary::Translate(const QString& key, const QString& defaultValue, QString& text)
{
    QMutexLocker lock(&m_mutex);
    if (!m_open) {
        text = defaultValue;
        return;
    }
    m_file.GetText(key, defaultValue, text);
}

QString Dictionary::Translate(const QString& key, const QString& defaultValue)
{
    QString text;
    Translate(key, defaultValue, text);
    return text;
}

bool Dictionary::Save()
{
    QMutexLocker lock(&m_mutex);
    // Returns false without writing when nothing is open or nothing changed.
    if (!m_open || !m_file.XML().Modified())
        return false;
    m_file.Save();
    return true;
}

QString Dictionary::FileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_open ? m_file.FileName() : QString();
}

bool Dictionary::IsOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_open;
}

} // namespace beacon
