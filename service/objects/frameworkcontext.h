#pragma once
// What the objects of the general object framework (objectframework.h) reach through their
// application: the settings, the language object that turns dictionary keys into texts, the error
// object that storage and script failures are recorded in, the framework log, the database model,
// the registry of add-ins and action files, and the projects. A framework application makes one
// TPelApplication and hands it to its root objects; objects below find it along their owners.
//
// Texts taken from dictionaries are formats with "%s" and "%d" in them. They are filled by
// SafeFormat, which checks every directive against its value: a directive without a fitting value
// is printed as it stands, so a damaged dictionary can never read past the values it is given.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace beacon {
class TZelDBModel;
}

namespace beacon::objects {

class TPelListObject;
class TPelLibraryList;

// The lines of a UTF-8 text file (line ends LF or CR LF; no empty last line for a final line end);
// empty, with ok false, when the file cannot be read.
QStringList ReadTextLines(const QString& fileName, bool* ok = nullptr);

// Fills "%s", "%d", "%u", "%x", "%f" (with optional "index:", "-", width and ".precision") and
// "%%" from the values in order. A directive whose value is missing or of the wrong sort ("%d" with
// a text that is no whole number) is copied as it stands and takes no value.
QString SafeFormat(const QString& format, const QVariantList& values);

// The language object: an ordered list of dictionaries, each of "key=value" lines.
class TPelLanguage
{
public:
    struct List
    {
        QString name; // the dictionary's file name
        QStringList lines;
        bool modified = false;
    };

    // Appends a dictionary of lines.
    void AddList(const QString& name, const QStringList& lines);
    // Appends a dictionary read from a UTF-8 file; false when the file cannot be read.
    bool LoadFile(const QString& fileName);
    const std::vector<List>& Lists() const { return m_lists; }

    // The text of the key: the first dictionary with a non-empty value wins; the value is cut at
    // its first "//" and trimmed, then "/n" becomes CR LF, "//" becomes "/" and a "/" before any
    // other character is dropped with it. A key no dictionary has gives an empty text and is filed
    // (without a line) in the dictionary of its section ("unorder" for a key without a dot), which
    // is then marked modified.
    QString Translate(const QString& key);
    // The key of the section filed last by Translate for a missing key ("unorder.x" for "x").
    const QStringList& MissingKeys() const { return m_missing; }

private:
    std::vector<List> m_lists;
    QStringList m_missing;
};

// The error object: the last framework failure.
class TPelError
{
public:
    explicit TPelError(TPelLanguage* language = nullptr) : m_language(language) {}

    QString Name;
    QString Parameter;
    int Level = 0; // bit 1: an error
    int ObjectType = 0;
    QString Source;
    // Called by SetError with the message and the level.
    std::function<void(const QString& message, int level)> OnError;

    void SetLanguage(TPelLanguage* language) { m_language = language; }
    void SetError(int objectType, const QString& source, const QString& name, int level, const QString& parameter);
    void ClearError();
    bool HasError() const;
    // The message of the stored error when its name is that name (the error is cleared then);
    // empty when another or no error is stored.
    QString ErrorText(const QString& name);
    // The message of an error: the dictionary text of "error." + name filled with the parameter
    // (else "unknown_error", CR LF and the name), then CR LF and the parameter; "Unknown error"
    // when there is no text at all.
    QString Message(const QString& name, const QString& parameter) const;

private:
    TPelLanguage* m_language;
};

// The application object of a framework application.
class TPelApplication
{
public:
    TPelApplication();
    ~TPelApplication();
    TPelApplication(const TPelApplication&) = delete;
    TPelApplication& operator=(const TPelApplication&) = delete;

    // Settings by name: "save_property", "log_filename", "actions_directory",
    // "temporaly_directory", "scripts_directory", "package_directory", "wizards_directory".
    QHash<QString, QString> Settings;
    QString Folder; // the application folder ("{app}")
    TPelLanguage Language;
    TPelError Error{&Language};
    // The database the framework's objects are stored in (borrowed).
    TZelDBModel* Model = nullptr;
    // The registry of add-ins and action files; the process-wide one unless set.
    TPelLibraryList* Libraries = nullptr;
    bool ExitFlag = false;
    // Called with every line the framework log writes.
    std::function<void(const QString& line)> OnLog;

    QString Setting(const QString& name) const { return Settings.value(name); }
    int SaveProperty() const;
    bool HasSaveBit(int bit) const { return (SaveProperty() >> bit) & 1; }
    TPelLibraryList& GetLibraries();

    // Translates a key and fills the text safely with the values.
    QString Text(const QString& key, const QVariantList& values = {});
    // Writes the translated line to the framework log; without a dictionary text the key and the
    // values, so the line still says what happened.
    void Log(const QString& key, const QVariantList& values = {});

    // The projects by name, each with the list of its objects.
    TPelListObject* FindProject(const QString& name) const;
    TPelListObject& AddProject(const QString& name);

    // Open windows: each knows its list object and how to close itself.
    struct OpenWindow
    {
        TPelListObject* list = nullptr;
        std::function<void()> close;
    };
    std::vector<OpenWindow>& GetOpenWindows() { return m_windows; }
    // Closes, from the last, every open window of the list.
    void CloseWindowsOf(TPelListObject* list);

private:
    std::map<QString, std::unique_ptr<TPelListObject>> m_projects; // by lower-cased name
    std::vector<OpenWindow> m_windows;
};

// The text with "{app}", "{act}", "{tmp}", "{scr}", "{pck}" and "{wiz}" (in any case) replaced by
// the application folder and the matching folder settings; the rest keeps its case.
QString ExpandPathMacros(const TPelApplication& app, const QString& text);

// Writes the text to the framework log (the file of "log_filename", in the service log's line
// format) and hands each line to OnLog.
void WriteFrameworkLog(TPelApplication& app, const QString& text);

} // namespace beacon::objects
