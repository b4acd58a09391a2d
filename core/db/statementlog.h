#pragma once
// The statement log: one line per successful select, insert, delete and update of a model that
// has a log set. A line is the date and time, the kind word, " - " and the statement text, e.g.
//   "5.1.2024 10:30:15  UPDATE - UPDATE kontakt SET nazev= :nazevWHERE ident = :w1"
// Each line is appended to the file on its own: the file is never read back or rewritten, so the
// cost of a statement does not grow with the log. Statements carry their values as bound
// parameters, so no value (and no password) reaches the log.
#include <QMutex>
#include <QString>
#include <functional>

namespace beacon {

enum TZelStatementKind : int {
    zsk_none = 0,
    zsk_select = 1,
    zsk_insert = 2,
    zsk_delete = 3,
    zsk_update = 4,
};

class TZelStatementLog
{
public:
    explicit TZelStatementLog(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    // The current date-time number; replaceable so a test can fix the time.
    std::function<double()> Now;

    // Appends one line (a line break is added). Safe from several threads. A log that cannot be
    // written gives a warning on the diagnostic output: the statement itself has succeeded.
    // Returns whether the line was written.
    bool Append(const QString& line);

private:
    QString m_fileName;
    QMutex m_mutex;
};

// "  SELECT", "  INSERT", "  DELETE", "  UPDATE", or "    none" for any other kind.
QString StatementKindWord(int kind);
// The log line of a statement run at the given date-time number. Line breaks inside the text
// become blanks, so one statement is one line.
QString StatementLogLine(double when, int kind, const QString& text);
// Writes the line of a statement to the log; nothing without a log.
void LogStatement(TZelStatementLog* log, int kind, const QString& text);

} // namespace beacon
