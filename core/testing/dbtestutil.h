#pragma once
// Helpers the database test suites of the core share: the rows a query gives (as another
// connection would see them) and the kinds of statements a model wrote to its statement log.
#include "db/statementlog.h"
#include "db/dbmodel.h"

#include <QFile>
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

} // namespace beacon::dbtest
