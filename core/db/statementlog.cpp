/*
 * Writes the statement log. Each Append opens the file, adds one UTF-8 line at its end and closes
 * it again, under the log's mutex. LogStatement builds the line with StatementLogLine and passes
 * it to Append. That line is the date-time text from Fmt, the padded kind word, " - " and the text
 * with CR and LF turned into blanks. The log's Now gives the time when it is set, else
 * FormatSettings::Now. A failure only warns and returns false.
 */
#include "db/statementlog.h"

#include "base/formatsettings.h"

#include <QFile>
#include <QtDebug>

namespace beacon {

// Now starts as the settings' clock; a test may assign its own function afterwards.
TZelStatementLog::TZelStatementLog(const QString& fileName)
    : Now([] { return FormatSettings::Now(); })
    , m_fileName(fileName)
{
}

bool TZelStatementLog::Append(const QString& line)
{
    // The lock makes appends from several threads of the process run one after another, so their
    // lines are not mixed.
    QMutexLocker lock(&m_mutex);
    QFile file(m_fileName);
    // Append mode opens with O_APPEND: each line lands at the end even when another process
    // writes the same file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning().noquote() << "Statement log" << m_fileName << "cannot be opened:" << file.errorString();
        return false;
    }
    const QByteArray bytes = (line + u'\n').toUtf8();
    // A write of fewer bytes than the whole line counts as a failure.
    if (file.write(bytes) != bytes.size()) {
        qWarning().noquote() << "Statement log" << m_fileName << "cannot be written:" << file.errorString();
        return false;
    }
    return true;
}

QString StatementKindWord(int kind)
{
    switch (kind) {
    case zsk_select:
        return QStringLiteral("  SELECT");
    case zsk_insert:
        return QStringLiteral("  INSERT");
    case zsk_delete:
        return QStringLiteral("  DELETE");
    case zsk_update:
        return QStringLiteral("  UPDATE");
    default:
        return QStringLiteral("    none");
    }
}

QString StatementLogLine(double when, int kind, const QString& text)
{
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return Fmt().DateTimeToStr(when) + StatementKindWord(kind) + QStringLiteral(" - ") + flat;
}

void LogStatement(TZelStatementLog* log, int kind, const QString& text)
{
    if (!log)
        return;
    // Now may have been assigned an empty function; the settings' clock is used then.
    log->Append(StatementLogLine(log->Now ? log->Now() : FormatSettings::Now(), kind, text));
}

} // namespace beacon
