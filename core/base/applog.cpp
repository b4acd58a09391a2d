/*
 * Turns a message into a stamped record of CR-ended lines and appends it to the log file. AppLog
 * keeps only the file name, under its mutex. Each WriteLog formats with Clock, then opens, writes
 * and closes the file, so no handle outlives a call and a changed name takes effect at once.
 */
#include "base/applog.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace beacon {

namespace {

constexpr int kStampWidth = 24;
constexpr int kContinuationIndent = 21;

} // namespace

QString LogStamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm.ss.zzz")).leftJustified(kStampWidth, QLatin1Char(' '));
}

QByteArray FormatLogRecord(const QDateTime& when, const QString& message)
{
    if (message.isEmpty())
        return QByteArray();
    QString record;
    record.reserve(message.size() + kStampWidth + 2);
    QString prefix = LogStamp(when);
    QString line;
    // Example: "a\rb\nc" gives the stamped line "a", then 21 blanks and "bc"; the LF is dropped,
    // not taken as a line break.
    for (const QChar c : message) {
        if (c == QLatin1Char('\r')) {
            record += prefix + line + QLatin1Char('\r');
            prefix = QString(kContinuationIndent, QLatin1Char(' '));
            line.clear();
        } else if (c.unicode() >= 0x20) {
            line += c;
        }
    }
    // The text after the last CR, when there is any: so an empty message writes nothing and a
    // message ending with CR no further line.
    if (!line.isEmpty())
        record += prefix + line + QLatin1Char('\r');
    return record.toUtf8();
}

AppLog::AppLog()
    : Clock([] { return QDateTime::currentDateTime(); })
{
}

void AppLog::SetFileName(const QString& fileName)
{
    QMutexLocker lock(&m_mutex);
    m_fileName = fileName;
}

QString AppLog::FileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileName;
}

bool AppLog::Ready() const
{
    QMutexLocker lock(&m_mutex);
    return !m_fileName.isEmpty();
}

bool AppLog::WriteLog(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    if (m_fileName.isEmpty())
        return false;
    // Clock is public and may be left empty, hence the fallback to the current time.
    const QByteArray record = FormatLogRecord(Clock ? Clock() : QDateTime::currentDateTime(), text);
    if (record.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(m_fileName);
    int fd;
    do {
        // Retried when a signal interrupts the call; mode 0600 applies only when the file is
        // created.
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        qWarning("Cannot open the log %s: %s", path.constData(), strerror(errno));
        return false;
    }
    // One write() carries the whole record; the loop only finishes a write the kernel cut short.
    const char* data = record.constData();
    qsizetype left = record.size();
    bool ok = true;
    while (left > 0) {
        // write may store fewer bytes than asked; the pointer and the count then move past what it
        // stored.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qWarning("Cannot write the log %s: %s", path.constData(), strerror(errno));
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    ::close(fd);
    return ok;
}

} // namespace beacon
