#pragma once
// The engine's floor for an import: the rows an import wrote, written again into a database in
// the state the import started from, by the client library alone: one transaction per transaction
// of the import, each statement prepared once and bound straight from the values read back, no
// record objects, no mail. It is a lower bound of what any import that stores the same rows in
// the same transactions can take on this engine and schema: it leaves out the generators (keys
// are written as read back) and everything before the statements.
//
// Use: read the import's database before the import (Before) and after it (Read); then, on a
// fresh database prepared as the import's was, Prepare, time Replay, and Release.
#include "fbclient.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace beacon::mailbench {

class EngineFloor
{
public:
    // Notes where the import starts: the transaction number (later transactions are the
    // import's) and each table's highest key (a row read back at or below it was updated, not
    // inserted).
    void Before(fb::Attachment& database)
    {
        fb::Transaction tr;
        tr.start(database);
        fb::Statement now(database, tr, QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
        auto cursor = now.open(tr);
        cursor.next();
        m_start = now.row().asInt64(0);
        cursor.close();
        for (const QString& table : Tables(database, tr)) {
            if (!HasIdent(database, tr, table))
                continue;
            fb::Statement top(database, tr, QStringLiteral("SELECT MAX(ident) FROM ") + table);
            auto c = top.open(tr);
            c.next();
            m_highestKey[table] = top.row().isNull(0) ? 0 : top.row().asInt64(0);
            c.close();
        }
        tr.commit();
    }

    // Reads back every row a transaction after the start wrote, grouped by that transaction.
    void Read(fb::Attachment& database)
    {
        fb::Transaction tr;
        tr.start(database);
        for (const QString& table : Tables(database, tr)) {
            fb::Statement rows(database, tr, QStringLiteral("SELECT t.*, t.RDB$RECORD_VERSION FROM ") + table +
                                                 QStringLiteral(" t WHERE t.RDB$RECORD_VERSION > ?"), false);
            rows.setInt64(0, m_start);
            auto cursor = rows.open(tr);
            const fb::Row& row = rows.row();
            const int versionColumn = row.count() - 1;
            while (cursor.next()) {
                WrittenRow written;
                written.table = table;
                for (int i = 0; i < versionColumn; ++i) {
                    if (row.isNull(i))
                        continue;
                    written.columns << row.column(i).name.toLower();
                    written.values.push_back(ValueOf(row, i));
                }
                const int ident = int(written.columns.indexOf(QStringLiteral("ident")));
                written.key = ident < 0 ? -1 : std::get<qint64>(written.values[size_t(ident)]);
                written.updated = ident >= 0 && written.key <= m_highestKey.value(table, -1);
                m_byTransaction[row.asInt64(versionColumn)].push_back(std::move(written));
            }
            cursor.close();
        }
        tr.commit();
        for (auto& [transaction, rows] : m_byTransaction)
            std::stable_sort(rows.begin(), rows.end(), [](const WrittenRow& a, const WrittenRow& b) {
                return std::pair(TableRank(a.table), a.key) < std::pair(TableRank(b.table), b.key);
            });
    }

    // The number of rows of each table, to check that a replay wrote what the import wrote.
    static QMap<QString, qint64> RowCounts(fb::Attachment& database)
    {
        fb::Transaction tr;
        tr.start(database);
        QMap<QString, qint64> counts;
        for (const QString& table : Tables(database, tr)) {
            fb::Statement count(database, tr, QStringLiteral("SELECT COUNT(*) FROM ") + table);
            auto cursor = count.open(tr);
            cursor.next();
            counts.insert(table, count.row().asInt64(0));
            cursor.close();
        }
        tr.commit();
        return counts;
    }

    int Transactions() const { return int(m_byTransaction.size()); }
    qsizetype Rows() const
    {
        qsizetype rows = 0;
        for (const auto& [transaction, written] : m_byTransaction)
            rows += written.size();
        return rows;
    }

    // Prepares, untimed, every statement Replay runs, on a database in the state the import
    // started from.
    void Prepare(fb::Attachment& database)
    {
        Release();
        m_database = &database;
        fb::Transaction prepare;
        prepare.start(database);
        for (const auto& [transaction, rows] : m_byTransaction)
            for (const WrittenRow& row : rows)
                StatementFor(prepare, row);
        m_contentsByChecksum.emplace(database, prepare, QStringLiteral("SELECT ident FROM stodat WHERE chksum=?"), false);
        prepare.commit();
        m_checksums.clear();
        for (const auto& [transaction, rows] : m_byTransaction)
            for (const WrittenRow& row : rows)
                if (row.table == QLatin1String("stodat"))
                    m_checksums.insert(row.key, std::get<QString>(row.values[size_t(row.columns.indexOf(QStringLiteral("chksum")))]));
    }

    // Writes the rows again, a transaction per transaction of the import, each file row preceded
    // by the look-up of its contents by checksum, as the save of a file makes it.
    void Replay()
    {
        fb::Attachment& database = *m_database;
        for (const auto& [transaction, rows] : m_byTransaction) {
            fb::Transaction tr;
            tr.start(database);
            for (const WrittenRow& row : rows) {
                if (row.table == QLatin1String("storag")) {
                    const qsizetype stodat = row.columns.indexOf(QStringLiteral("stodat"));
                    if (stodat >= 0) {
                        m_contentsByChecksum->setText(0, m_checksums.value(std::get<qint64>(row.values[size_t(stodat)])));
                        auto found = m_contentsByChecksum->open(tr);
                        while (found.next()) {
                        }
                        found.close();
                    }
                }
                fb::Statement& statement = StatementFor(tr, row);
                int param = 0;
                for (size_t i = 0; i < row.values.size(); ++i) {
                    if (row.updated && row.columns[qsizetype(i)] == QLatin1String("ident"))
                        continue;
                    Bind(statement, param++, row.values[i]);
                }
                if (row.updated)
                    statement.setInt64(param, row.key);
                statement.execute(tr);
            }
            tr.commit();
        }
    }

    // Frees the prepared statements (before their database goes).
    void Release()
    {
        m_statements.clear();
        m_contentsByChecksum.reset();
        m_database = nullptr;
    }

private:
    struct WrittenRow
    {
        QString table;
        QStringList columns;
        std::vector<fb::Value> values;
        qint64 key = -1;
        bool updated = false;
    };

    // The order an import writes the tables of one message in: new organisation and contact,
    // the message's row, values with their history, contents, the file row, the UIDL.
    static int TableRank(const QString& table)
    {
        static const QStringList order = {QStringLiteral("apvorg"), QStringLiteral("evikon"), QStringLiteral("evipos"),
                                          QStringLiteral("parval"), QStringLiteral("parlog"), QStringLiteral("stodat"),
                                          QStringLiteral("storag"), QStringLiteral("popuid")};
        const qsizetype rank = order.indexOf(table);
        return rank < 0 ? int(order.size()) : int(rank);
    }

    static QStringList Tables(fb::Attachment& database, fb::Transaction& tr)
    {
        fb::Statement list(database, tr,
                           QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                                          "AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
        auto cursor = list.open(tr);
        QStringList tables;
        while (cursor.next())
            tables << list.row().asText(0).toLower();
        cursor.close();
        return tables;
    }

    static bool HasIdent(fb::Attachment& database, fb::Transaction& tr, const QString& table)
    {
        fb::Statement column(database, tr,
                             QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND "
                                            "RDB$FIELD_NAME = 'IDENT'"), false);
        column.setText(0, table.toUpper());
        auto cursor = column.open(tr);
        const bool found = cursor.next();
        cursor.close();
        return found;
    }

    static fb::Value ValueOf(const fb::Row& row, int i)
    {
        const fb::Column& column = row.column(i);
        switch (column.type) {
        case fb::SqlShort:
        case fb::SqlLong:
        case fb::SqlInt64: return row.asInt64(i);
        case fb::SqlFloat:
        case fb::SqlDouble: return row.asDouble(i);
        case fb::SqlTimestamp:
        case fb::SqlDate: return fb::DateTimeNum{row.asDateTimeNum(i)};
        case fb::SqlBlob:
            if (column.isTextBlob())
                return row.asText(i);
            return row.asBytes(i);
        default: return row.asText(i);
        }
    }

    static void Bind(fb::Statement& statement, int param, const fb::Value& value)
    {
        if (const auto* number = std::get_if<qint64>(&value))
            statement.setInt64(param, *number);
        else if (const auto* real = std::get_if<double>(&value))
            statement.setDouble(param, *real);
        else if (const auto* when = std::get_if<fb::DateTimeNum>(&value))
            statement.setDateTime(param, *when);
        else if (const auto* text = std::get_if<QString>(&value))
            statement.setText(param, *text);
        else
            statement.set(param, value);
    }

    // The insert (or, for a row the import updated, the update by key) of a row's columns,
    // prepared once per table and column list.
    fb::Statement& StatementFor(fb::Transaction& tr, const WrittenRow& row)
    {
        const QString key = row.table + (row.updated ? u'=' : u'+') + row.columns.join(u',');
        auto found = m_statements.find(key);
        if (found != m_statements.end())
            return found->second;
        QString sql;
        if (row.updated) {
            QStringList sets;
            for (const QString& column : row.columns)
                if (column != QLatin1String("ident"))
                    sets << column + QStringLiteral(" = ?");
            sql = QStringLiteral("UPDATE ") + row.table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                  QStringLiteral(" WHERE ident = ?");
        } else {
            sql = QStringLiteral("INSERT INTO ") + row.table + QStringLiteral(" (") + row.columns.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + QStringList(row.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                  u')';
        }
        return m_statements.try_emplace(key, *m_database, tr, sql, false).first->second;
    }

    qint64 m_start = 0;
    QHash<QString, qint64> m_highestKey;
    std::map<qint64, std::vector<WrittenRow>> m_byTransaction;
    std::map<QString, fb::Statement> m_statements;
    std::optional<fb::Statement> m_contentsByChecksum;
    QHash<qint64, QString> m_checksums; // contents' key -> checksum
    fb::Attachment* m_database = nullptr;
};

} // namespace beacon::mailbench
