#pragma once
// Translation of the interface without rebuilding the program. Prompts and messages are looked up
// in a dictionary by a text key with a Czech default; window texts come from one XML file per
// window. Both kinds of file share one format: a document element `translate` whose child elements
// are keys (a key with "/" names nested elements); an element's text is the translation, and an
// element added with its Czech default carries translate="true" (still to be translated).
//
// This file holds the file side. Walking the components and properties of a real window is the
// shell's; it hands the texts over as a TFormTexts.
#include "xml/xmldocument.h"

#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

namespace beacon {

// The setting `translate`: "false" no window translation, "true" windows are translated from their
// files when created, "write" the texts of each window are written to its file when it is shown and
// the dictionary is written back when the settings are saved.
enum class TranslateMode { Off, Translate, Write };

TranslateMode TranslateModeFromSetting(const QString& value);
inline bool TranslatesWindows(TranslateMode mode) { return mode == TranslateMode::Translate; }
inline bool StoresTexts(TranslateMode mode) { return mode == TranslateMode::Write; }

// Language folder + setting `translate_lng` + "obeacon.xml".
QString DictionaryFileName(const QString& languageFolder, const QString& translateLng);

// One text of a window: a property of one of its components.
struct TFormText
{
    QString component; // component name
    QString property;  // property name as stored in the file (Caption, Text, Hint ...)
    QString value;
    bool isButton = false; // buttons also keep their Text
};

// The texts of one window as the shell reads them from and applies them to the real window.
struct TFormTexts
{
    QString name;    // the window's component name
    QString caption; // the window's own caption
    std::vector<TFormText> texts;
};

// One translation file.
class TWRTranslate
{
public:
    // A fresh document: the file is loaded when it exists (AbortError when it cannot be read or is
    // not well-formed), otherwise a new document with root `translate` is started under that name.
    void Open(const QString& fileName);

    // The text of the key; an empty or missing element takes the default and translate="true".
    void GetText(const QString& key, const QString& defaultValue, QString& text);
    QString GetText(const QString& key, const QString& defaultValue);

    void Save();

    // Applies the file's texts: a non-empty `caption` replaces the caption, and the trimmed text at
    // component/property replaces a text when not empty (the property Name is never touched). The
    // look-ups add the elements the file lacks, so a saved file lists every text of the window.
    void ReadForm(TFormTexts& form);
    // Writes the caption and, of the given texts, every Caption and the Text of buttons, trimmed and
    // marked translate="true".
    void WriteForm(const TFormTexts& form);

    TWRMainXML& XML() { return *m_xml; }
    QString FileName() const;

private:
    std::unique_ptr<TWRMainXML> m_xml = std::make_unique<TWRMainXML>();
};

// folder + (name, or the window's name when empty) + ".xml". When that file exists its texts are
// applied to the form and the file is saved when the look-ups added elements.
void TranslateForm(const QString& folder, TFormTexts& form, const QString& name = QString());
// Writes the window's texts into folder + name + ".xml" (created when missing).
void StoreFormTexts(const QString& folder, const TFormTexts& form, const QString& name = QString());

// The dictionary of prompts and messages, safe to use from any thread.
class Dictionary
{
public:
    // Opens the dictionary file (see TWRTranslate::Open). Until a successful Open, Translate gives
    // the defaults and records nothing, and nothing is saved over a file that failed to load.
    void Open(const QString& fileName);

    void Translate(const QString& key, const QString& defaultValue, QString& text);
    QString Translate(const QString& key, const QString& defaultValue);

    // Writes the dictionary back when keys were recorded since the last save; false when there was
    // nothing to write. Raises AbortError when the file cannot be written (the old file stays).
    bool Save();

    QString FileName() const;
    bool IsOpen() const;

private:
    mutable QMutex m_mutex;
    TWRTranslate m_file;
    bool m_open = false;
};

} // namespace beacon
