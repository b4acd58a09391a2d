#pragma once
// Settings files with the rules users and older tools expect of Windows profile files:
// section and key names compare case-insensitively, values are trimmed and lose one pair of
// surrounding quotes, a missing key gives the caller's default, integers read like the profile
// API (a text that is not a number gives the default) and booleans are integers other than 0.
//
// Writing changes a key in place (or appends it to its section, or the section to the file) and
// keeps every other section and key as it was: a key written with the value it already reads as
// keeps its bytes, and a file none of whose values change is not written at all. A value that
// reading would change (blanks at either end, a pair of quotes around it) is written in double
// quotes, so it reads back as it was given. Window placements and keys this program does not know
// survive a save. A save re-reads the file first when another program may have written it since
// it was read (its size, times or file number differ, or it was written in the clock tick of the
// reading, which file times cannot tell apart), then replaces the file atomically (temporary file
// + rename); a file that holds a secret is written with mode 0600. Files are read as UTF-8, or as windows-1250 when they are not
// valid UTF-8, and written as UTF-8 with LF, or, for files Windows programs share, as they write
// them: windows-1250 with CR LF. Sections are set apart by one blank line.
//
// QSettings is deliberately not used: it escapes and quotes values its own way and treats keys as
// case-sensitive here, which breaks files shared with the other programs.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace beacon {

class IniError : public std::runtime_error
{
public:
    explicit IniError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

class IniFile
{
public:
    // Reads the file when it exists; a missing file is an empty one. An unreadable file throws.
    explicit IniFile(const QString& path);
    // Writing reads the file first, so a caller that only writes need not read it on opening too
    // (a file of many keys takes most of a save to read): opened ForWriting, the file reads as
    // empty until the first write, and an unreadable file throws there.
    enum class Opening { Read, ForWriting };
    IniFile(const QString& path, Opening opening);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& path() const { return m_path; }

    // Files holding a password or another secret are written with mode 0600.
    void setHoldsSecret(bool secret) { m_secret = secret; }
    // The file is written in windows-1250 with CR LF line ends; a character the code page cannot
    // hold fails the save (naming it) and the file stays as it was.
    void setWindowsCodePage(bool on) { m_windowsCodePage = on; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // Calls visit with every key of the section and the value readString gives for it, in the
    // file's order: a caller that reads all of them is spared a look-up a key (and a list of them).
    void visitValues(const QString& section, const std::function<void(const QString& key, const QString& value)>& visit) const;
    // Whether the file may hold other than what this object holds: another program wrote it since
    // it was read (or since this object wrote it), or it was written in the clock tick of the
    // reading, or nothing has read it yet (opened ForWriting). A caller that knows which values it
    // changed since reading may then hand only those to writeValues.
    bool changedOnDisk() const;

    // Each write reads the file again when changedOnDisk, applies the change and saves at once; a
    // failed save throws.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    // Whether the file can hold the key with the value and give both back as they were: no line
    // break in either, no "=" in the key, and a key that does not start like a section header or
    // a comment. writeValues refuses the others alone.
    static bool canHold(const QString& key, const QString& value);
    // Many keys of one section with a single read and a single save.
    void writeValues(const QString& section, const std::vector<std::pair<QString, QString>>& values);
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    // Re-reads the file (missing = empty).
    void reload();

private:
    struct Data;
    void refresh();
    void save();

    QString m_path;
    bool m_secret = false;
    bool m_windowsCodePage = false;
    std::unique_ptr<Data> m_data;
};

} // namespace beacon
