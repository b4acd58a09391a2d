#pragma once
// A folder of Paradox tables as an SQL database. pxlib reads and writes the table files but knows
// no SQL, while the BDE connection types run statements (field-list and own SQL, scripts, DDL)
// on them. Here SQLite is the SQL engine: a table is read through pxlib into an in-memory SQLite
// table the first time a statement names it, statements run there, and the tables a transaction
// changed are written back through pxlib when it commits: each to a new file beside the old
// one, then all moved into place, so a failed commit leaves every table file as it was.
//
// Transactions are real: Begin opens one, Rollback forgets every change made in it. Outside one
// every statement is its own transaction. A table file changed by another program is read again
// before the next statement that uses it; when this connection has uncommitted changes to it,
// the commit fails instead of overwriting the other program's work.
//
// Values: texts are converted with the table's code page (a character the code page cannot hold
// fails, naming the column); dates are kept as ISO texts, numbers as numbers. CREATE TABLE makes
// a new table file; DROP TABLE deletes its files. What pxlib cannot do fails with a message:
// indexes (CREATE INDEX, and writing to a table that has index files), writing memos and binary
// values longer than the part a record holds (a table whose .MB file holds values is read-only),
// encrypted or write-protected tables. Field names may hold blanks and letters of the table's
// code page: the model's statements quote them.
#include "db/dbmodel.h"

#include <QDateTime>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace beacon {

namespace paradox {
struct Field;
}

// How a column type becomes a field kind: the BDE's table of table columns, or of query results.
enum class ParadoxTypeRule { Table, Result };

class ParadoxDatabase
{
public:
    // Opens the folder; it must exist.
    explicit ParadoxDatabase(const QString& folder);
    ~ParadoxDatabase();
    ParadoxDatabase(const ParadoxDatabase&) = delete;
    ParadoxDatabase& operator=(const ParadoxDatabase&) = delete;

    QString Folder() const { return m_folder; }

    // Runs a statement without rows, its ":name" placeholders bound from its parameters; returns
    // the number of rows it changed.
    int Execute(const TZelStatement& statement);
    // Runs a text as it stands: DDL (CREATE TABLE, DROP TABLE) or any other statement.
    void ExecuteText(const QString& text);
    // Runs a statement with rows and reads them all; column kinds by the rule.
    std::unique_ptr<TZelDataSet> Query(const TZelStatement& statement, ParadoxTypeRule rule);

    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // The tables of the folder (the names of the .DB files without extension), lower-cased.
    QStringList TableNames() const;
    // The fields of a table as its file declares them.
    std::vector<paradox::Field> TableFields(const QString& table);
    // The number of leading fields that form the table's primary key (0: not keyed).
    int PrimaryKeyFields(const QString& table);

private:
    struct Table;

    [[noreturn]] void Fail(const QString& message) const;
    void Exec(const char* sql);
    // Prepares a statement; a table it names that is not loaded yet is read from its file first.
    sqlite3_stmt* Prepare(const QString& sql);
    void Bind(sqlite3_stmt* statement, const QStringList& names, const TZelStatement& source);
    // Runs work as a transaction of its own when none is open.
    template <typename Work>
    auto InOwnTransaction(Work&& work);

    QString TableFile(const QString& table) const;
    Table& Load(const QString& table);
    // Drops a loaded table from the engine; it is read again when a statement names it.
    void Forget(const QString& name);
    // Drops the engine's tables that no loaded table stands for (after a rollback brought back
    // one that was dropped or forgotten inside the transaction).
    void DropUntracked();
    // Tables whose files another program changed are read again (when this connection has no
    // change to them pending).
    void RefreshChangedTables();
    void WriteBack();
    // Makes the table the statement defines (its columns read by SQLite); name is the statement's.
    void CreateTable(const QString& sql, const QString& name);
    void DropTable(const QString& name);

    static void OnUpdate(void* self, int operation, const char* database, const char* table, long long rowid);

    QString m_folder;
    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    bool m_dropping = false; // a table of the engine is being dropped
    std::map<QString, std::unique_ptr<Table>> m_tables; // by lower-cased name
    QSet<QString> m_dirty;                              // tables changed in the open transaction
    QSet<QString> m_loadedInTransaction;                // read during the open transaction
};

} // namespace beacon
