/*
 * Implements the objects that framework objects reach through their application: safe formatting,
 * dictionaries, the error object, the application's settings, projects and windows, path macros
 * and the framework log. Text and Log both translate a key with the language object, then fill it
 * with SafeFormat. Log falls back to the raw key when there is no text, and everything it writes
 * goes through WriteFrameworkLog. TPelError::Message uses the same Translate and SafeFormat path,
 * so a missing dictionary text is filed as missing there too. The only shared state is each
 * TPelLanguage's dictionaries and missing-key list and each application's projects and windows.
 */
#include "frameworkcontext.h"

#include "addins.h"
#include "objectframework.h"
#include "service/serviceglobal.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace beacon::objects {

// ------------------------------------------------------------------------------------------------
// Safe formatting

QString SafeFormat(const QString& format, const QVariantList& values)
{
    // Captures: 1 an explicit index, 2 the "-" for left alignment, 3 the width, 4 the precision, 5
    // the type letter; the anchored match makes only a directive that starts at this percent
    // count.
    static const QRegularExpression directive(QStringLiteral("%(?:(\\d+):)?(-)?(\\d+)?(?:\\.(\\d+))?([sdufxSDUFX])"));
    QString out;
    // Index of the value the next unnumbered directive takes; after "%2:s" is filled it becomes 3.
    qsizetype next = 0;
    qsizetype pos = 0;
    while (pos < format.size()) {
        const qsizetype percent = format.indexOf(u'%', pos);
        if (percent < 0) {
            out += QStringView(format).mid(pos);
            break;
        }
        out += QStringView(format).mid(pos, percent - pos);
        // "%%" gives one percent sign and uses no value.
        if (percent + 1 < format.size() && format[percent + 1] == u'%') {
            out += u'%';
            pos = percent + 2;
            continue;
        }
        const QRegularExpressionMatch m = directive.match(format, percent, QRegularExpression::NormalMatch,
                                                          QRegularExpression::AnchorAtOffsetMatchOption);
        // A percent that starts no directive, as in "%z", is copied alone and scanning resumes
        // right after it.
        if (!m.hasMatch()) {
            out += u'%';
            pos = percent + 1;
            continue;
        }
        const qsizetype index = m.captured(1).isEmpty() ? next : m.captured(1).toLongLong();
        // Lower-cased so "%D" works as "%d"; hex output is upper case either way.
        const QChar type = m.captured(5).at(0).toLower();
        QString text;
        bool fits = index >= 0 && index < values.size();
        if (fits) {
            const QVariant& value = values[index];
            bool ok = true;
            if (type == u's') {
                text = value.toString();
            } else if (type == u'd' || type == u'u' || type == u'x') {
                const qlonglong n = value.toLongLong(&ok);
                // A double is refused by integer directives even though toLongLong could convert
                // it, so "%d" with 2.5 stays as written.
                ok = ok && value.typeId() != QMetaType::Double;
                if (ok)
                    text = type == u'x' ? QString::number(n, 16).toUpper() : QString::number(n);
            } else {
                const double d = value.toDouble(&ok);
                if (ok)
                    text = QString::number(d, 'f', m.captured(4).isEmpty() ? 2 : m.captured(4).toInt());
            }
            fits = ok;
            // For "%s" the precision cuts the text: "%.3s" with "abcdef" gives "abc".
            if (ok && type == u's' && !m.captured(4).isEmpty())
                text = text.left(m.captured(4).toInt());
        }
        if (!fits) {
            // The directive is copied as written and next is left alone, so the following
            // unnumbered directive tries the same value.
            out += m.captured(0);
        } else {
            // The width is capped at 1000 to bound the padding; "%5d" with 42 gives "   42" and
            // "%-5d" gives "42   ".
            const int width = qMin(m.captured(3).toInt(), 1000);
            if (text.size() < width)
                text = m.captured(2).isEmpty() ? text.rightJustified(width) : text.leftJustified(width);
            out += text;
            next = index + 1;
        }
        pos = percent + m.capturedLength(0);
    }
    return out;
}

// ------------------------------------------------------------------------------------------------
// Language

void TPelLanguage::AddList(const QString& name, const QStringList& lines)
{
    m_lists.push_back({name, lines, false});
}

QStringList ReadTextLines(const QString& fileName, bool* ok)
{
    QFile file(fileName);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    if (!opened)
        return {};
    // Splitting on LF and then chopping a trailing CR handles both LF and CR LF files.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final line end leaves one empty item after the split; only that one is removed.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

bool TPelLanguage::LoadFile(const QString& fileName)
{
    bool ok = false;
    const QStringList lines = ReadTextLines(fileName, &ok);
    if (ok)
        AddList(fileName, lines);
    return ok;
}

namespace {

// The value of the first line whose name (before "=") is the key, without regard to case.
QString ValueOf(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines that start with "="; the first matching line decides even when its
        // value is empty, and Translate then moves on to the next dictionary.
        if (eq > 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

QString Decode(QString value)
{
    // The comment is cut off before decoding: "a/nb // note" becomes "a", CR LF, "b".
    const qsizetype comment = value.indexOf(QStringLiteral("//"));
    if (comment >= 0)
        value.truncate(comment);
    value = value.trimmed();
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'/') {
            out += value[i];
            continue;
        }
        // A "/" at the very end of the value is dropped.
        if (i + 1 >= value.size())
            break;
        const QChar next = value[++i];
        if (next == u'n')
            out += QStringLiteral("\r\n");
        else if (next == u'/')
            out += u'/';
    }
    return out;
}

} // namespace

QString TPelLanguage::Translate(const QString& key)
{
    for (const List& list : m_lists) {
        const QString value = ValueOf(list.lines, key);
        if (!value.isEmpty())
            return Decode(value);
    }
    // "x" is filed as "unorder.x" in section "unorder"; "mail.send" keeps its name, in section
    // "mail".
    QString filed = key;
    QString section = key.section(u'.', 0, 0);
    if (!key.contains(u'.')) {
        filed = QStringLiteral("unorder.") + key;
        section = QStringLiteral("unorder");
    }
    // With no dictionaries nothing is filed or marked.
    if (m_lists.empty())
        return QString();
    // The first dictionary whose lower-cased name contains the section and a dot wins; without one
    // the first dictionary is used.
    List* target = &m_lists.front();
    const QString marker = section.toLower() + u'.';
    for (List& list : m_lists) {
        if (list.name.toLower().contains(marker)) {
            target = &list;
            break;
        }
    }
    // An empty value adds no line; the dictionary only learns that it lacks a text.
    target->modified = true;
    m_missing << filed;
    return QString();
}

// ------------------------------------------------------------------------------------------------
// Error object

void TPelError::SetError(int objectType, const QString& source, const QString& name, int level, const QString& parameter)
{
    Name = name;
    Parameter = parameter;
    Level = level;
    ObjectType = objectType;
    Source = source;
    if (OnError)
        OnError(Message(name, parameter), level);
}

void TPelError::ClearError()
{
    Name.clear();
    Parameter.clear();
    Level = 0;
}

bool TPelError::HasError() const
{
    // Level bit 1 (value 2) must be set; a stored name with level 1 is not an error.
    return !Name.isEmpty() && (Level & 2) != 0;
}

QString TPelError::ErrorText(const QString& name)
{
    // The name is compared without regard to case; the error is cleared only when it matches.
    if (Name.isEmpty() || Name.compare(name, Qt::CaseInsensitive) != 0)
        return QString();
    const QString message = Message(Name, Parameter);
    ClearError();
    return message;
}

QString TPelError::Message(const QString& name, const QString& parameter) const
{
    QString text;
    if (m_language) {
        // The parameter is the only value; it is still appended after CR LF at the end, whether or
        // not the text has a directive.
        text = SafeFormat(m_language->Translate(QStringLiteral("error.") + name), {parameter});
        if (text.isEmpty()) {
            const QString unknown = m_language->Translate(QStringLiteral("unknown_error"));
            if (!unknown.isEmpty())
                text = unknown + QStringLiteral("\r\n") + name;
        }
    }
    if (text.isEmpty())
        return QStringLiteral("Unknown error");
    return text + QStringLiteral("\r\n") + parameter;
}

// ------------------------------------------------------------------------------------------------
// Application

TPelApplication::TPelApplication() = default;
TPelApplication::~TPelApplication() = default;

int TPelApplication::SaveProperty() const
{
    return Setting(QStringLiteral("save_property")).toInt();
}

TPelLibraryList& TPelApplication::GetLibraries()
{
    // Without its own registry the application uses the process-wide one.
    return Libraries ? *Libraries : ProcessLibraries();
}

QString TPelApplication::Text(const QString& key, const QVariantList& values)
{
    return SafeFormat(Language.Translate(key), values);
}

void TPelApplication::Log(const QString& key, const QVariantList& values)
{
    QString text = Text(key, values);
    // Without a dictionary text, Log("addin_missing", {"x.bpl"}) writes "addin_missing x.bpl".
    if (text.isEmpty()) {
        QStringList parts{key};
        for (const QVariant& value : values)
            parts << value.toString();
        text = parts.join(u' ');
    }
    WriteFrameworkLog(*this, text);
}

TPelListObject* TPelApplication::FindProject(const QString& name) const
{
    const auto found = m_projects.find(name.toLower());
    return found == m_projects.end() ? nullptr : found->second.get();
}

TPelListObject& TPelApplication::AddProject(const QString& name)
{
    // operator[] makes an empty slot that is filled once, so names differing only in case share
    // one project, which takes the Model set at its creation.
    auto& slot = m_projects[name.toLower()];
    if (!slot) {
        slot = std::make_unique<TPelListObject>(nullptr);
        slot->Application = this;
        slot->Model = Model;
    }
    return *slot;
}

void TPelApplication::CloseWindowsOf(TPelListObject* list)
{
    for (qsizetype i = qsizetype(m_windows.size()) - 1; i >= 0; --i) {
        // The index is checked against the size again because a close callback can shrink the
        // list.
        if (std::size_t(i) >= m_windows.size() || m_windows[i].list != list)
            continue;
        // The window is taken out and erased before its close callback runs, so the callback no
        // longer finds it in the list.
        OpenWindow window = std::move(m_windows[i]);
        m_windows.erase(m_windows.begin() + i);
        if (window.close)
            window.close();
    }
}

QString ExpandPathMacros(const TPelApplication& app, const QString& text)
{
    static const std::pair<const char*, const char*> macros[] = {
        {"{act}", "actions_directory"},   {"{tmp}", "temporaly_directory"}, {"{scr}", "scripts_directory"},
        {"{pck}", "package_directory"},   {"{wiz}", "wizards_directory"},
    };
    QString result = text;
    // "{app}" comes from Folder, not from a setting; a macro whose setting is missing is replaced
    // by an empty text.
    result.replace(QLatin1String("{app}"), app.Folder, Qt::CaseInsensitive);
    for (const auto& [macro, setting] : macros)
        result.replace(QLatin1String(macro), app.Setting(QLatin1String(setting)), Qt::CaseInsensitive);
    return result;
}

void WriteFrameworkLog(TPelApplication& app, const QString& text)
{
    const QByteArray record = service::FormatServiceLog(service::ServiceLogStamp(QDateTime::currentDateTime()), text);
    const QString fileName = app.Setting(QStringLiteral("log_filename"));
    // Each record is appended by opening the file anew; without "log_filename" only OnLog sees it.
    if (!fileName.isEmpty() && !record.isEmpty()) {
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(record);
    }
    if (app.OnLog) {
        // The record is split at CR with empty pieces skipped, and OnLog is called once per piece.
        for (const QString& line : QString::fromUtf8(record).split(u'\r', Qt::SkipEmptyParts))
            app.OnLog(line);
    }
}

} // namespace beacon::objects
