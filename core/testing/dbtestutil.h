#pragma once
// Helpers the database test suites of the core share: the rows a query gives (as another
// connection would see them), the kinds of statements a model wrote to its statement log, and a
// shipped update script run again on a database.
#include "db/statementlog.h"
#include "db/dbmodel.h"
#include "db/updatescripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <map>

namespace beacon::dbtest {

// Every row of the query, its values' texts joined by the separator.
inline QStringList QueryRows(TZelDBModel* model, const QString& sql, QChar separator = u'|')
{
    TZelSelector s(model);
    s.SQL << sql;
    s.Execute();
    QStringList rows;
    for (const auto& row : s.Rows) {
        QStringList values;
        for (const auto& field : *row)
            values << field->GetText();
        rows << values.join(separator);
    }
    return rows;
}

// Counts the statements of a statement log by kind ("SELECT", "INSERT", "UPDATE", "DELETE"),
// each call only those written since the call before.
class StatementCounter
{
public:
    explicit StatementCounter(const TZelStatementLog* log) : m_log(log) {}

    std::map<QString, int> NewStatements()
    {
        QFile file(m_log->FileName());
        std::map<QString, int> kinds;
        if (!file.open(QIODevice::ReadOnly))
            return kinds;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = m_seenLines; i < lines.size(); ++i) {
            for (const char* kind : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
                if (lines[i].contains(QStringLiteral("  %1 - ").arg(QLatin1String(kind))))
                    ++kinds[QLatin1String(kind)];
            }
        }
        m_seenLines = lines.size();
        return kinds;
    }

private:
    const TZelStatementLog* m_log;
    qsizetype m_seenLines = 0;
};

// What running an update script gave: its result and the lines of the run's log.
struct ScriptRun
{
    TKobUpdateResult result = TKobUpdateResult::Failed;
    QStringList log;
};

// Runs the update script on the model as a start does after a run that failed or was killed: its
// record in `srvupd` is removed first (so it runs whole again), and a copy of it in the folder
// runs (a good run may remove the file it ran).
inline ScriptRun RunScriptAgain(TZelDBModel& model, const QString& script, const QString& folder)
{
    const QString name = QFileInfo(script).fileName();
    TZelFields record;
    record.AddField(QStringLiteral("filena"), zft_string)->SetAsString(name);
    model.Delete(&record, QStringLiteral("srvupd"));
    QDir().mkpath(folder);
    QFile::remove(folder + u'/' + name);
    ScriptRun run;
    if (!QFile::copy(script, folder + u'/' + name)) {
        run.log << QStringLiteral("the script %1 could not be copied").arg(script);
        return run;
    }
    TKobUpdateXMLList list(folder);
    list.AllowedRoots = {folder};
    list.Connection = &model;
    list.Log = [&run](const QString& line) { run.log << line; };
    list.LoadFolder();
    for (const auto& item : list) {
        if (item->RecordName() == name)
            run.result = list.ApplyUpdateScript(*item);
    }
    return run;
}

} // namespace beacon::dbtest
