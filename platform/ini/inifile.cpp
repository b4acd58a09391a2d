#include "inifile.h"
#include "inifileorder.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

// Text is already UTF-8 when it reaches SimpleIni (see toUtf8Text), so no converter is needed;
// the packaged header keeps its template bodies behind SI_IMPLEMENTATION. CSimpleIniA is the
// case-insensitive variant.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace beacon {

namespace {

// What tells one state of a file from another without reading it: a write changes its size or
// times, a replacement its file number. File times come from the kernel's coarse clock, so a write
// in the same clock tick as the reading may leave them as they were: a file whose times are not
// before the moment its reading began cannot vouch for what was read (known stays false).
struct FileStamp
{
    bool known = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    mode_t mode = 0;
};

timespec coarseNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

FileStamp stampOf(const struct stat& st, const timespec& readingBegan)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    stamp.mode = st.st_mode;
    stamp.known = earlier(st.st_mtim, readingBegan) && earlier(st.st_ctim, readingBegan);
    return stamp;
}

// The library's tree with this layer's settings: UTF-8, one value a key, no multi-line values,
// "key=value" as the profile API writes.
struct LayerIni : CSimpleIniA
{
    LayerIni()
        : CSimpleIniA(true, false, false)
    {
        SetSpaces(false);
    }
};

} // namespace

struct IniFile::Data
{
    LayerIni ini;
    FileStamp stamp; // the file as ini holds it
    bool fileComment = false; // the text read began with a comment the library keeps as the file's
};

namespace {

// Why a file could not be written, in Czech; the system's own text follows as the detail.
QString WriteFailure(const QString& path, const QFileDevice& file)
{
    QString reason;
    switch (file.error()) {
    case QFileDevice::OpenError:
        reason = QStringLiteral("soubor nelze otevřít pro zápis");
        break;
    case QFileDevice::PermissionsError:
        reason = QStringLiteral("chybí oprávnění k zápisu");
        break;
    case QFileDevice::ResourceError:
        reason = QStringLiteral("na disku není místo");
        break;
    case QFileDevice::RenameError:
        reason = QStringLiteral("nový obsah nelze dát na místo souboru");
        break;
    default:
        reason = QStringLiteral("zápis se nezdařil");
        break;
    }
    const QString detail = file.errorString().trimmed();
    return detail.isEmpty() ? QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(path, reason)
                            : QStringLiteral("Soubor %1 nelze zapsat: %2 (%3).").arg(path, reason, detail);
}

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// A name or value as the file holds it. QString::fromUtf8 drops a leading byte-order mark, so a
// key that starts with one (a file pasted after another) could not be read by the name keys()
// gives for it.
QString fromUtf8(const char* text)
{
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(text);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text));
}

// Profile files written on Windows are in the ANSI code page; this system's is windows-1250.
QByteArray toUtf8Text(const QByteArray& raw)
{
    if (raw.isValidUtf8())
        return raw;
    QStringDecoder cp1250("windows-1250");
    if (!cp1250.isValid())
        throw IniError(QStringLiteral("The windows-1250 text codec is not available"));
    return QString(cp1250.decode(raw)).toUtf8();
}

QString unquote(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// The text a value is written as: one that reading would change (blanks at either end, which are
// trimmed, or a pair of quotes around it, which is taken off) goes in double quotes, which reading
// takes off again and nothing else.
QString quoteForFile(const QString& value)
{
    const bool padded = value != value.trimmed();
    const bool wrapped = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
    return padded || wrapped ? u'"' + value + u'"' : value;
}

// The profile API reads decimal or "0x" hexadecimal integers with an optional sign.
bool parseProfileInt(const QString& text, int& out)
{
    QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    bool negative = t.startsWith(u'-');
    QString digits = (negative || t.startsWith(u'+')) ? t.mid(1) : t;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = digits.mid(2).toLongLong(&ok, 16);
    else if (!digits.isEmpty() && digits.front().isDigit())
        v = digits.toLongLong(&ok, 10);
    if (!ok)
        return false;
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    return true;
}

// Refuses, naming file and line so the user can mend it, what the parser would read into
// something else and every save would then make worse: a line that opens a section header without
// closing it (the lines after it would become part of the section's name), and a zero byte (the
// parser stops there, and the save would drop the rest of the file).
void checkLines(const QByteArray& text, const QString& path)
{
    int line = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const bool header = i < n && text[i] == '[';
        bool closed = false;
        while (i < n && text[i] != '\n' && text[i] != '\r') {
            if (text[i] == '\0')
                throw IniError(QStringLiteral("Soubor %1, řádek %2: obsahuje nulový znak.").arg(path).arg(line));
            closed = closed || text[i] == ']';
            ++i;
        }
        if (header && !closed)
            throw IniError(QStringLiteral("Soubor %1, řádek %2: název oddílu nemá uzavírací závorku „]“.").arg(path).arg(line));
        if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        ++i;
        ++line;
    }
}

using KeyEntry = CSimpleIniA::TKeyVal::value_type;

// A section's entries in the file's order, the order of their load numbers; an entry may be
// followed by empty places (nullptr), which the caller skips. A file as read numbers its keys one
// after another, so a section's numbers lie close together: each entry goes straight to the slot
// its number names, in one pass. Sorting instead compared numbers kept in the tree's nodes, which
// lie all over the heap: in a file of many keys nearly every comparison waited for memory. Numbers
// spread wider (keys added to a section after others were read) are sorted.
std::vector<const KeyEntry*> entriesInFileOrder(const CSimpleIniA::TKeyVal& keys)
{
    std::vector<const KeyEntry*> inOrder;
    if (keys.empty())
        return inOrder;
    const auto [lowest, highest] = std::minmax_element(keys.begin(), keys.end(), [](const KeyEntry& a, const KeyEntry& b) {
        return a.first.nOrder < b.first.nOrder;
    });
    const int low = lowest->first.nOrder;
    const std::size_t span = std::size_t(std::int64_t(highest->first.nOrder) - low) + 1;
    bool placed = span <= 2 * keys.size();
    if (placed) {
        inOrder.assign(span, nullptr);
        for (const KeyEntry& entry : keys) {
            const KeyEntry*& slot = inOrder[std::size_t(entry.first.nOrder - low)];
            if (slot) { // two entries of one number: their order is the library's, as below
                placed = false;
                break;
            }
            slot = &entry;
        }
    }
    if (!placed) {
        inOrder.clear();
        inOrder.reserve(keys.size());
        for (const KeyEntry& entry : keys)
            inOrder.push_back(&entry);
        const CSimpleIniA::Entry::LoadOrder loadOrder;
        std::sort(inOrder.begin(), inOrder.end(),
                  [&](const KeyEntry* a, const KeyEntry* b) { return loadOrder(a->first, b->first); });
    }
    return inOrder;
}

// Whether the library takes the start of the text for the file's own comment: the text begins
// with a comment line (after a byte-order mark, which it skips).
bool startsWithComment(const QByteArray& text)
{
    const qsizetype at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return text.size() > at && (text[at] == ';' || text[at] == '#');
}

void writeCommentLines(CSimpleIniA::OutputWriter& out, const char* comment)
{
    std::string line;
    for (const char* at = comment; *comment;) {
        const char* end = std::strchr(at, '\n');
        line.assign(at, end ? std::size_t(end - at) : std::strlen(at));
        out.Write(line.c_str());
        out.Write("\n");
        if (!end)
            break;
        at = end + 1;
    }
}

// Writes what the library's own save writes for the settings this layer gives it (one value a
// key, no multi-line values, no quotes, "key=value", no byte-order mark), without the list of a
// section's keys it makes, sorts into the file's order and looks each value up for: in a large
// file most of a save was that. The library keeps the file's own comment (the comment lines a
// file begins with) to itself: a tree read from such a file is saved by the library.
void writeInFileOrder(const CSimpleIniA& ini, CSimpleIniA::OutputWriter& out)
{
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    // The section without a name holds the keys before the first header: it goes first.
    const auto unnamed = std::find_if(sections.begin(), sections.end(), [](const CSimpleIniA::Entry& s) { return !*s.pItem; });
    if (unnamed != sections.end() && unnamed != sections.begin())
        sections.splice(sections.begin(), sections, unnamed, std::next(unnamed));
    bool spaceBefore = false;
    for (const CSimpleIniA::Entry& section : sections) {
        if (spaceBefore)
            out.Write("\n\n");
        spaceBefore = true;
        if (section.pComment)
            writeCommentLines(out, section.pComment);
        if (*section.pItem) {
            out.Write("[");
            out.Write(section.pItem);
            out.Write("]\n");
        }
        const CSimpleIniA::TKeyVal* keys = ini.GetSection(section.pItem);
        if (!keys)
            continue;
        for (const KeyEntry* entry : entriesInFileOrder(*keys)) {
            if (!entry)
                continue;
            if (entry->first.pComment) {
                out.Write("\n");
                writeCommentLines(out, entry->first.pComment);
            }
            out.Write(entry->first.pItem);
            out.Write("=");
            out.Write(entry->second);
            out.Write("\n");
        }
    }
}

// The text the tree is written as (writeInFileOrder or the library's save), on its way into the
// file in pieces (a large file's text is not made whole first: fresh memory for it costs more than
// writing it). The library takes the blank line before a section it read for part of the section
// and both writers add their own: runs of blank lines become one, so a file does not change with
// every save. A text that starts with U+FEFF would read as one with a byte-order mark, and the key
// would lose its first character: a blank first line keeps the character part of the key. A text
// for the windows code page is kept whole instead, to be converted at once.
class SavedText : public CSimpleIniA::OutputWriter
{
public:
    SavedText(QSaveFile& out, bool whole)
        : m_out(out)
        , m_whole(whole)
    {
        // The library writes a file in short pieces: a piece passes on once it reaches kPiece, so
        // the text rarely holds more than that and a short reserve spares it the doubling.
        if (!m_whole)
            m_text.reserve(kPiece + kPieceSlack);
    }

    void Write(const char* text) override
    {
        const std::size_t size = std::strlen(text);
        for (std::size_t i = 0; i < size;) {
            if (text[i] == '\n') {
                if (++m_feeds <= 2)
                    m_text += '\n';
                ++i;
                continue;
            }
            const auto* feed = static_cast<const char*>(std::memchr(text + i, '\n', size - i));
            const std::size_t stop = feed ? std::size_t(feed - text) : size;
            m_text.append(text + i, stop - i);
            m_feeds = 0;
            i = stop;
        }
        if (!m_started && m_text.size() >= 3)
            start();
        if (m_started && !m_whole && m_text.size() >= kPiece)
            pass();
    }

    // The rest into the file; false when a write failed.
    bool finish()
    {
        if (!m_started)
            start();
        pass();
        return !m_failed;
    }

    const std::string& whole()
    {
        if (!m_started)
            start();
        return m_text;
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    static constexpr std::size_t kPieceSlack = 4 * 1024;

    void start()
    {
        m_started = true;
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_text.insert(m_text.begin(), '\n');
    }

    void pass()
    {
        if (!m_failed && !m_text.empty() && m_out.write(m_text.data(), qint64(m_text.size())) != qint64(m_text.size()))
            m_failed = true;
        m_text.clear();
    }

    QSaveFile& m_out;
    bool m_whole;
    bool m_started = false;
    bool m_failed = false;
    std::size_t m_feeds = 0;
    std::string m_text;
};

} // namespace

IniFile::IniFile(const QString& path)
    : IniFile(path, Opening::Read)
{
}

IniFile::IniFile(const QString& path, Opening opening)
    : m_path(path)
    , m_data(std::make_unique<Data>())
{
    if (opening == Opening::Read)
        reload();
}

IniFile::~IniFile() = default;

void IniFile::reload()
{
    auto data = std::make_unique<Data>();
    const timespec began = coarseNow();
    QFile f(m_path);
    if (!f.exists()) {
        data->stamp.known = true;
    } else {
        if (!f.open(QIODevice::ReadOnly))
            throw IniError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(m_path, f.errorString()));
        const QByteArray raw = f.readAll();
        // Taken after the reading: a write during it shows in the times as one after it began.
        struct stat st {};
        if (::fstat(f.handle(), &st) != 0)
            throw IniError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        data->stamp = stampOf(st, began);
        QByteArray text = toUtf8Text(raw);
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        checkLines(text, m_path);
        data->fileComment = startsWithComment(text);
        if (data->ini.LoadData(text.constData(), size_t(text.size())) < 0)
            throw IniError(QStringLiteral("Soubor %1 nelze přečíst: jeho obsah není soubor nastavení.").arg(m_path));
    }
    m_data = std::move(data);
}

bool IniFile::changedOnDisk() const
{
    const FileStamp& held = m_data->stamp;
    if (!held.known)
        return true;
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return held.exists || errno != ENOENT;
    return !held.exists || st.st_dev != held.device || st.st_ino != held.inode || st.st_size != held.size
        || !sameTime(st.st_mtim, held.modified) || !sameTime(st.st_ctim, held.changed);
}

void IniFile::refresh()
{
    if (changedOnDisk())
        reload();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const char* v = m_data->ini.GetValue(utf8(section).constData(), utf8(key).constData(), nullptr);
    if (!v)
        return def;
    return unquote(fromUtf8(v));
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    if (!valueExists(section, key))
        return def;
    int v = 0;
    return parseProfileInt(readString(section, key), v) ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const
{
    return m_data->ini.GetSectionSize(utf8(section).constData()) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return m_data->ini.GetValue(utf8(section).constData(), utf8(key).constData(), nullptr) != nullptr;
}

QStringList IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    m_data->ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& n : names)
        out << fromUtf8(n.pItem);
    return out;
}

void IniFile::visitValues(const QString& section, const std::function<void(const QString& key, const QString& value)>& visit) const
{
    const CSimpleIniA::TKeyVal* keys = m_data->ini.GetSection(utf8(section).constData());
    if (!keys)
        return;
    for (const KeyEntry* entry : entriesInFileOrder(*keys)) {
        if (entry)
            visit(fromUtf8(entry->first.pItem), unquote(fromUtf8(entry->second)));
    }
}

QStringList IniFile::keys(const QString& section) const
{
    CSimpleIniA::TNamesDepend names;
    m_data->ini.GetAllKeys(utf8(section).constData(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& n : names)
        out << fromUtf8(n.pItem);
    return out;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    writeValues(section, {{key, value}});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::canHold(const QString& key, const QString& value)
{
    const QString start = key.trimmed();
    return !key.contains(u'=') && !key.contains(u'\n') && !key.contains(u'\r') && !value.contains(u'\n')
        && !value.contains(u'\r') && !start.startsWith(u'[') && !start.startsWith(u';') && !start.startsWith(u'#');
}

void IniFile::writeValues(const QString& section, const std::vector<std::pair<QString, QString>>& values)
{
    // Names that the file could not give back as they were: a section name with "]" or a line
    // break ends early, a key with "=" or a line break splits, a key starting like a section
    // header or a comment is no key when read again.
    if (section.contains(u']') || section.contains(u'\n') || section.contains(u'\r'))
        throw IniError(QStringLiteral("Oddíl „%1“ nelze do souboru %2 zapsat: název nesmí obsahovat „]“ ani konec řádku.").arg(section, m_path));
    refresh();
    const QByteArray s = utf8(section);
    // A key the format cannot hold is refused alone: the others are saved, then the refusal names it.
    QStringList refused;
    bool changed = false;
    for (const auto& [key, value] : values) {
        if (!canHold(key, value)) {
            refused << key;
            continue;
        }
        // A value that reads as the one given stays as the file writes it, quotes and all. One
        // look-up a key: a file of many keys saved whole spent most of its time finding each twice.
        const QByteArray k = utf8(key);
        const char* held = m_data->ini.GetValue(s.constData(), k.constData(), nullptr);
        if (held && unquote(fromUtf8(held)) == value)
            continue;
        if (m_data->ini.SetValue(s.constData(), k.constData(), utf8(quoteForFile(value)).constData()) < 0)
            throw IniError(QStringLiteral("Cannot store key %1 in %2").arg(key, m_path));
        changed = true;
    }
    if (changed) {
        save();
    } else if (m_secret && m_data->stamp.exists && (m_data->stamp.mode & 07777) != 0600) {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The mode's change moved the file's change time, not its modification time: while that
        // is the one read, nobody wrote the file, and a later write moves it.
        FileStamp& held = m_data->stamp;
        struct stat st {};
        if (::stat(QFile::encodeName(m_path).constData(), &st) == 0 && st.st_dev == held.device && st.st_ino == held.inode
            && st.st_size == held.size && sameTime(st.st_mtim, held.modified)) {
            held.changed = st.st_ctim;
            held.mode = st.st_mode;
        } else {
            held.known = false;
        }
    }
    if (!refused.isEmpty())
        throw IniError(QStringLiteral("Cannot store key %1 in %2: line breaks and '=' in names are not possible")
                           .arg(refused.join(QStringLiteral(", ")), m_path));
}

void IniFile::eraseSection(const QString& section)
{
    refresh();
    m_data->ini.Delete(utf8(section).constData(), nullptr);
    save();
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    refresh();
    m_data->ini.Delete(utf8(section).constData(), utf8(key).constData());
    save();
}

void IniFile::save()
{
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        throw IniError(WriteFailure(m_path, out));
    if (m_secret)
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SavedText text(out, m_windowsCodePage);
    if (!m_data->fileComment)
        writeInFileOrder(m_data->ini, text);
    else if (m_data->ini.Save(text, false) < 0)
        throw IniError(QStringLiteral("Soubor %1 nelze zapsat: nastavení nejde převést na text.").arg(m_path));
    if (m_windowsCodePage) {
        QString lines = QString::fromUtf8(text.whole().data(), qsizetype(text.whole().size()));
        lines.replace(u'\n', QLatin1String("\r\n"));
        QStringEncoder cp1250("windows-1250", QStringEncoder::Flag::Stateless);
        const QByteArray encoded = cp1250.encode(lines);
        if (cp1250.hasError()) {
            for (const QChar c : lines) {
                QStringEncoder one("windows-1250", QStringEncoder::Flag::Stateless);
                const QByteArray single = one.encode(QString(c));
                if (one.hasError() || single.isEmpty())
                    throw IniError(QStringLiteral("Soubor %1 nelze zapsat: znak %2 nemá kód ve windows-1250.").arg(m_path, QString(c)));
            }
            throw IniError(QStringLiteral("Soubor %1 nelze zapsat ve windows-1250.").arg(m_path));
        }
        if (out.write(encoded) != encoded.size())
            throw IniError(WriteFailure(m_path, out));
    } else if (!text.finish()) {
        throw IniError(WriteFailure(m_path, out));
    }
    // flush() first: QSaveFile's commit ignores a failure of its own final flush (a full disk) and
    // would put an empty or cut file in place of the old one.
    if (!out.flush() || !out.commit())
        throw IniError(WriteFailure(m_path, out));
    if (m_secret)
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // What the tree holds is what was written, but a write of another program in the same clock
    // tick would leave the file's times as ours: the next write reads the file first.
    m_data->stamp.known = false;
}

namespace inifileorder {

namespace {

class StringWriter : public CSimpleIniA::OutputWriter
{
public:
    void Write(const char* text) override { m_text += text; }
    std::string m_text;
};

} // namespace

bool SavedByLibrary(const QByteArray& utf8Text)
{
    return startsWithComment(utf8Text);
}

std::optional<std::string> SavedText(const QByteArray& utf8Text, Writer writer, const std::vector<Setting>& settings)
{
    LayerIni ini;
    if (ini.LoadData(utf8Text.constData(), std::size_t(utf8Text.size())) < 0)
        return std::nullopt;
    for (const auto& [section, key, value] : settings) {
        if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
            return std::nullopt;
    }
    StringWriter out;
    if (writer == Writer::InFileOrder)
        writeInFileOrder(ini, out);
    else if (ini.Save(out, false) < 0)
        return std::nullopt;
    return out.m_text;
}

} // namespace inifileorder

} // namespace beacon
