#pragma once
// The data of the speed programs of parameter-record lists: orders (object type 940, table code 5)
// with ten parameters each (four texts, three numbers, two dates and a code-list value), every one
// with a value, written into a database made from the schema template.
#include "base/appcontext.h"
#include "benchturns.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/statementlog.h"
#include "fbtestdb.h"
#include "paramrecords/paramrecord.h"
#include "testing/orderrecords.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <memory>
#include <vector>

namespace beacon::benchdata {

// The orders of the speed programs: the test orders' table under an object type of their own.
class TBenchList : public dbtest::TZakazkList
{
public:
    TBenchList() { SetObjectType(940); }
};

// The orders table of the speed programs.
inline const QString kOrdersTable = QStringLiteral(
    "CREATE TABLE zakazk (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER,"
    " sysclr INTEGER, nazev VARCHAR(60));\n");

// Makes the table, the definitions and `records` orders with their values.
inline void FillOrders(TZelDBModel* model, int records)
{
    model->ExecScriptText(kOrdersTable + QStringLiteral(
        "DELETE FROM syspar WHERE typobj=940;\n"
        "DELETE FROM cisval WHERE cislst=950 OR (cislst=7 AND cisval=940);\n"
        "DELETE FROM cislst WHERE ident=950;\n"
        "INSERT INTO cislst (ident, typpro, cisnam) VALUES (950, 'SYS', 'Stavy zakázek');\n"
        "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95000, 7, 940, 'Zakázka', 940);\n"
        "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95001, 950, 1, 'nová', 10);\n"
        "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95002, 950, 2, 'rozpracovaná', 20);\n"
        "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95003, 950, 3, 'hotová', 30);\n"));
    // Ten definitions: four texts, three numbers, two dates and a code-list value.
    const int kinds[10] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 5};
    QStringList definitions;
    for (int p = 0; p < 10; ++p)
        definitions << QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES "
                                      "(%1, 940, 'par%2', %3, %4, 'Parametr %2');")
                           .arg(9400 + p)
                           .arg(p)
                           .arg(kinds[p])
                           .arg(kinds[p] == 5 ? 950 : 0);
    model->ExecScriptText(definitions.join(u'\n'));
    model->ExecSQL(QStringList{QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE p INTEGER; DECLARE k INTEGER; BEGIN "
        // The schema comes with value rows of its own (names of the shipped calendars): the
        // bench's values take the idents after them.
        "SELECT COALESCE(MAX(ident), 0) + 1 FROM parval INTO :k; "
        "WHILE (i <= %1) DO BEGIN "
        "  INSERT INTO zakazk VALUES (:i, 940, 3, 940, 1, 'Zakázka ' || :i); "
        "  p = 0; "
        "  WHILE (p < 10) DO BEGIN "
        "    IF (p < 4) THEN INSERT INTO parval VALUES (:k, 5, :i, 9400 + :p, 'text ' || :i || '/' || :p, NULL, NULL, NULL); "
        "    ELSE IF (p < 7) THEN INSERT INTO parval VALUES (:k, 5, :i, 9400 + :p, NULL, :i * 1.25 + :p, NULL, NULL); "
        "    ELSE IF (p < 9) THEN INSERT INTO parval VALUES (:k, 5, :i, 9400 + :p, NULL, NULL, TIMESTAMP '2024-01-01 08:00:00' + MOD(:i, 700), NULL); "
        "    ELSE INSERT INTO parval VALUES (:k, 5, :i, 9400 + :p, NULL, MOD(:i, 3) + 1, NULL, NULL); "
        "    p = p + 1; k = k + 1; "
        "  END "
        "  i = i + 1; "
        "END END").arg(records)});
}

inline double Millis(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The statements a statement log wrote to its file: one line each. The log makes its file with
// the first statement: no file, no statement.
inline int StatementsIn(const QString& logFile)
{
    QFile file(logFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts).size() : 0;
}

// The two statements by which a parameter list of the records 1..records reads them (as a raw
// fetch runs them): the query with the read-rights condition the list adds to it, and the values
// of the records by their idents.
inline std::vector<QByteArray> ListStatements(TQDMParametryList& list, const QString& query, int tableCode, int records)
{
    return {list.Services().AddReadRights(query, CurrentUser()).toUtf8(),
            QStringLiteral("SELECT * FROM parval WHERE reftbl=%1 AND (refeid BETWEEN 1 AND %2)")
                .arg(tableCode)
                .arg(records)
                .toUtf8()};
}

// The wall and CPU time of a piece of work and the statements the model ran for it.
struct LoggedWork
{
    bench::Timed cost;
    int statements = 0;
};

// Times the work with the model's statements logged into the file (made anew).
template <typename Work>
LoggedWork TimedAndLogged(TZelDBModel& model, const QString& logFile, Work&& work)
{
    LoggedWork result;
    QFile::remove(logFile);
    {
        TZelStatementLog log(logFile);
        model.StatementLog = &log;
        result.cost = bench::timed(work);
        model.StatementLog = nullptr;
    }
    result.statements = StatementsIn(logFile);
    return result;
}

// The embedded engine ready for a database of this process.
inline bool PrepareEngine()
{
    fbtest::ensurePrivateEngineEnvironment();
    RegisterNativeInterbase();
    return true;
}

// A database from the schema template, open on the model, with a test context (user 3) installed
// for its life.
struct BenchDatabase
{
    BenchDatabase()
    {
        context.user = 3;
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    }

    bool engine = PrepareEngine();
    coretest::TestContext context;
    AppContextScope scope{&context};
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
};

// A bench database with `records` orders and the engine's cache warmed.
struct OrdersDatabase : BenchDatabase
{
    explicit OrdersDatabase(int records)
    {
        FillOrders(model.get(), records);
        PlainSelectsMs();
    }
    // The two plain selects of the rows and their values that a list is measured against.
    double PlainSelectsMs() const
    {
        QElapsedTimer clock;
        clock.start();
        TZelSelector rows(model.get());
        rows.SQL << QStringLiteral("SELECT * FROM zakazk");
        rows.Execute();
        TZelSelector values(model.get());
        values.SQL << QStringLiteral("SELECT * FROM parval WHERE reftbl=5");
        values.Execute();
        return Millis(clock);
    }
};

} // namespace beacon::benchdata
