// Speed of a list window of parameter-driven records on an embedded database in this process:
// N orders with 10 parameters each, every one with a value, loaded as a list whose every parameter
// is read, against fetching the same rows and values with two plain selects. Counts the statements
// the list ran from the statement log.
// Usage: beacon_params_bench [records]   (default 10000).
#include "base/appcontext.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"
#include "db/statementlog.h"
#include "paramrecords/paramrecord.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace beacon;

namespace {


class TBenchItem : public TQDMParametryItem
{
public:
    QString GetTableName() const override { return QStringLiteral("zakazk"); }
    void Create(TSQLObject* owner) override
    {
        TQDMParametryItem::Create(owner);
        SetTableCode(5);
    }
};

class TBenchList : public TQDMParametryList
{
public:
    TBenchList()
    {
        SetTableName(QStringLiteral("zakazk"));
        SetItemClass<TBenchItem>();
        SetObjectType(940);
    }
};

double Millis(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    fbtest::ensurePrivateEngineEnvironment();
    RegisterNativeInterbase();
    coretest::TestContext context;
    context.user = 3;
    AppContextScope scope(&context);
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    model->ExecScriptText(QStringLiteral(
        "CREATE TABLE zakazk (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER,"
        " sysclr INTEGER, nazev VARCHAR(60));\n"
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
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE p INTEGER; DECLARE k INTEGER = 1; BEGIN "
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
    std::printf("%d records with 10 parameters each\n", records);

    // Warm the engine's cache the same way for both runs.
    {
        TZelSelector warm(model.get());
        warm.SQL << QStringLiteral("SELECT * FROM parval WHERE reftbl=5");
        warm.Execute();
    }

    // Each side runs three times in turns; the best time of each counts (the machine is shared).
    double plainMs = 1e300;
    double loadMs = 0;
    double paramsMs = 0;
    double listMs = 1e300;
    int statements = 0;
    qint64 characters = 0;
    int loaded = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer plain;
        plain.start();
        {
            TZelSelector rows(model.get());
            rows.SQL << QStringLiteral("SELECT * FROM zakazk");
            rows.Execute();
            TZelSelector values(model.get());
            values.SQL << QStringLiteral("SELECT * FROM parval WHERE reftbl=5");
            values.Execute();
        }
        plainMs = std::min(plainMs, Millis(plain));

        TZelStatementLog log(tmp.filePath(QStringLiteral("statements%1.log").arg(round)));
        model->StatementLog = &log;
        QElapsedTimer timer;
        timer.start();
        auto list = NewSQLObject<TBenchList>();
        list->SetModel(model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk"));
        const double load = Millis(timer);
        list->LoadAllParams();
        const double params = Millis(timer);
        characters = 0;
        for (int i = 0; i < list->Count(); ++i) {
            TQDMparamsList& p = list->GetParamItem(i)->GetParams();
            for (int j = 0; j < p.Count(); ++j)
                characters += p.GetParam(j)->GetText().size();
        }
        const double all = Millis(timer);
        model->StatementLog = nullptr;
        loaded = list->Count();
        if (all < listMs) {
            listMs = all;
            loadMs = load;
            paramsMs = params;
        }
        QFile file(log.FileName());
        if (file.open(QIODevice::ReadOnly))
            statements = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts).size();
    }
    std::printf("%-52s %10.1f ms\n", "two plain selects (records, values)", plainMs);
    std::printf("%-52s %10.1f ms\n", "list query (records only)", loadMs);
    std::printf("%-52s %10.1f ms\n", "list with the parameters of every record", paramsMs);
    std::printf("%-52s %10.1f ms (%lld characters shown)\n", "list with every parameter read", listMs, characters);
    std::printf("statements run by the list: %d\n", statements);
    std::printf("list / plain selects: %.2f\n", listMs / plainMs);
    if (loaded != records) {
        std::fprintf(stderr, "loaded %d records instead of %d\n", loaded, records);
        return 1;
    }
    return 0;
}
