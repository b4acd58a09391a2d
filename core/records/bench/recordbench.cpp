// Speed of record lists on an embedded database in this process: loading N rows as records,
// sorting them by two keys, editing every record in an edit bracket, a save with nothing changed
// and a save of every record inside one bracket.
// Usage: beacon_record_bench [rows]   (default 50000). Prints the time of each step.
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "records/recordbase.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace beacon;

namespace {

class TBenchList : public TSQLListObject
{
public:
    TBenchList() { SetTableName(QStringLiteral("partne")); }
};

template <typename F>
void Step(const char* name, F&& run)
{
    QElapsedTimer t;
    t.start();
    run();
    std::printf("%-40s %10.1f ms\n", name, t.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    fbtest::ensurePrivateEngineEnvironment();
    RegisterNativeInterbase();
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    model->ExecScriptText(QStringLiteral(
        "CREATE TABLE partne (ident INTEGER NOT NULL PRIMARY KEY, nazpar VARCHAR(60), typpro INTEGER,\n"
        "  cisnam INTEGER, datum DATE, castka DOUBLE PRECISION);\n"
        "CREATE GENERATOR GEN_PARTNE;\n"));
    model->ExecSQL(QStringList{QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
        "INSERT INTO partne VALUES (:i, 'Partner ' || :i, MOD(:i, 7), MOD(:i * 31, 1000), DATE '2024-01-01' + MOD(:i, 365), :i * 0.5); "
        "i = i + 1; END END").arg(rows)});
    std::printf("%d rows\n", rows);

    Step("Select only (rows without records)", [&] {
        TZelSelector selector(model.get());
        selector.SQL << QStringLiteral("SELECT * FROM partne");
        selector.Execute();
    });
    auto list = NewSQLObject<TBenchList>();
    list->SetModel(model.get());
    Step("LoadAll", [&] { list->LoadAll(); });
    if (list->Count() != rows) {
        std::fprintf(stderr, "loaded %d rows instead of %d\n", list->Count(), rows);
        return 1;
    }
    list->GetSortFields().AddField(QStringLiteral("typpro"), zft_integer, QStringLiteral("-1"));
    list->GetSortFields().AddField(QStringLiteral("cisnam"), zft_integer, QStringLiteral("1"));
    Step("Sort (typpro asc, cisnam desc)", [&] { list->Sort(); });
    Step("FindById of 1000 idents", [&] {
        for (int i = 1; i <= 1000; ++i)
            list->FindById(i * (rows / 1000 > 0 ? rows / 1000 : 1));
    });
    Step("Save with nothing changed", [&] { list->Save(); });
    Step("Edit bracket on every record", [&] {
        for (int i = 0; i < list->Count(); ++i) {
            TSQLItemObject* item = list->GetItem(i);
            item->BeginEdit();
            item->FieldByName(QStringLiteral("cisnam"))->SetAsInteger(i);
            item->EndEdit();
        }
    });
    Step("Save of every record in one bracket", [&] {
        model->BeginWork();
        list->Save();
        model->CommitWork();
    });
    Step("DeleteAll + Save in one bracket", [&] {
        list->DeleteAll();
        model->BeginWork();
        list->Save();
        model->CommitWork();
    });
    return 0;
}
