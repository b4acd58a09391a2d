#pragma once
// The program's log file (beacon.log). Each message becomes one record:
//   - the first line starts with the time stamp "dd.mm.yyyy hh:mm.ss.zzz" (23 characters) padded
//     with one blank to 24 characters, every following line with 21 blanks;
//   - a CR in the message ends a line; every other character below a blank (LF among them) is
//     dropped; each line ends with CR alone;
//   - the text after the last CR is written when there is any: an empty message writes nothing,
//     and a message that ends with CR writes no further line.
// The file is UTF-8. A record is built whole and appended with a single write() to a file opened
// with O_APPEND, under a lock, so records from several threads (or processes) never interleave.
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <functional>

namespace beacon {

// The time stamp of a log record, padded to 24 characters.
QString LogStamp(const QDateTime& when);
// The bytes of the record of a message written at that time (empty for an empty message).
QByteArray FormatLogRecord(const QDateTime& when, const QString& message);

class AppLog
{
public:
    AppLog();

    // The current local time; replaceable so a test can fix the stamp.
    std::function<QDateTime()> Clock;

    // Sets the log file and makes the log ready: messages written before are dropped.
    void SetFileName(const QString& fileName);
    QString FileName() const;
    bool Ready() const;

    // Appends the message's record. Safe from any thread. A log that cannot be written is skipped
    // with a warning on the diagnostic output: logging never fails the work it records. Returns
    // whether the record was written (true as well for a message that gives no record).
    bool WriteLog(const QString& text);

private:
    mutable QMutex m_mutex;
    QString m_fileName;
};

} // namespace beacon
