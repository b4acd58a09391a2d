#pragma once
// Shared pieces of the parameter-driven record tests: an embedded database with the tables of
// parameters, history, code lists, group rights, stored files and extra parameters; an example
// record type (orders, object type 40, table code 5); a small application context with a logged-in
// user, settings and a captured log; and the statement log to count what ran.
#include "testing/embeddeddatabase.h"
#include "testing/orderrecords.h"
#include "testing/testcontext.h"
#include "base/appcontext.h"
#include "paramrecords/columnparams.h"
#include "paramrecords/extraparams.h"
#include "paramrecords/paramrecord.h"
#include "records/storedfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace beacon::paramtest {

// The settings the records store remember the last group and name of an extra parameter.
struct ParamsContext : coretest::TestContext
{
    ParamsContext()
    {
        settings = {{QStringLiteral("lst-skupar"), QString()}, {QStringLiteral("lst-nazpar"), QString()}};
        strictSettings = true;
    }
};

using dbtest::TZakazkItem;
using dbtest::TZakazkList;

// The tables the tests use, made when the template database lacks them and emptied when it has
// them (the template may already carry the shipped schema and its rows).
struct TableDef
{
    const char* name;
    const char* columns;
};
inline const TableDef kTables[] = {
    {"zakazk", "ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER, sysclr INTEGER,"
               " nazev VARCHAR(60)"},
    {"udalos", "ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER, sysclr INTEGER,"
               " i_platod TIMESTAMP, i_subjec VARCHAR(100), i_pozn VARCHAR(40)"},
    {"syspar", "ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, nazpar VARCHAR(20), typpar INTEGER,"
               " defval VARCHAR(255), glopar INTEGER, cappar VARCHAR(100), hlpint INTEGER, reftrg VARCHAR(20),"
               " stdusr INTEGER, extsql BLOB SUB_TYPE 1"},
    {"parval", "ident INTEGER NOT NULL PRIMARY KEY, reftbl INTEGER, refeid INTEGER, syspar INTEGER,"
               " valstr VARCHAR(255), valnum DOUBLE PRECISION, valdat TIMESTAMP, valtxt BLOB SUB_TYPE 1"},
    {"parlog", "ident INTEGER NOT NULL PRIMARY KEY, parval INTEGER, syspar INTEGER, newval VARCHAR(128),"
               " datadd TIMESTAMP, usride INTEGER"},
    {"cisval", "ident INTEGER NOT NULL PRIMARY KEY, cislst INTEGER, cisval INTEGER, ciscap VARCHAR(100),"
               " cisord INTEGER, sysgrp INTEGER, valint INTEGER"},
    {"cislst", "ident INTEGER NOT NULL PRIMARY KEY, typpro VARCHAR(10), cisnam VARCHAR(60), sysgrp INTEGER"},
    {"usrlst", "ident INTEGER NOT NULL PRIMARY KEY, typpro VARCHAR(10), cisnam VARCHAR(60), sysgrp INTEGER"},
    {"usrval", "ident INTEGER NOT NULL PRIMARY KEY, cislst INTEGER, cisval INTEGER, ciscap VARCHAR(100),"
               " cisord INTEGER, sysgrp INTEGER, valint INTEGER"},
    {"grpusr", "ident INTEGER NOT NULL PRIMARY KEY, sysgrp INTEGER, usride INTEGER, isread INTEGER,"
               " iswrit INTEGER, isdele INTEGER, iscrea INTEGER"},
    {"storag", "ident INTEGER NOT NULL PRIMARY KEY, typfil INTEGER, filena VARCHAR(255), fileda TIMESTAMP,"
               " fileve INTEGER, stodat INTEGER, reftbl INTEGER, refeid INTEGER, descpt VARCHAR(255), reftyp INTEGER"},
    {"stodat", "ident INTEGER NOT NULL PRIMARY KEY, chksum VARCHAR(64), fidata BLOB SUB_TYPE 0"},
    {"evipar", "ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER,"
               " sysclr INTEGER, reftyp INTEGER, refeid INTEGER"},
    {"cispar", "ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, skupar INTEGER, nazpar VARCHAR(100)"},
};

// Definitions: orders (type 40) have a number, a text with a default and a code-list state; type
// 42 has two dates, the second following the first by 14 days, and a long text; events (type 60)
// are column-stored; type 300 are the extra parameters. As in a real database, every object type
// is a value of code list 7, every code list has its `cislst` row and every group of `grpusr` is a
// value of code list 59.
inline const char* kRows =
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (401, 40, 'cislo', 2, NULL, 0, 'Číslo', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (402, 40, 'popis', 1, 'nic', 0, 'Popis', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (404, 40, 'stav', 5, NULL, 50, 'Stav', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (421, 42, 'termin', 3, NULL, 0, 'Termín', 14, 'konec', 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (422, 42, 'konec', 3, NULL, 0, 'Konec', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (423, 42, 'pozn', 4, NULL, 0, 'Poznámka', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (601, 60, 'platod', 3, '1.3.2024', 0, 'Od', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (602, 60, 'subjec', 1, 'Porada', 0, 'Předmět', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (393, 300, 'skupar', 5, NULL, 300, 'Skupina', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (394, 300, 'hodpar', 1, NULL, 0, 'Hodnota', 0, NULL, 0, NULL);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, defval, glopar, cappar, hlpint, reftrg, stdusr, extsql) VALUES (395, 300, 'nazpar', 1, NULL, 0, 'Název', 0, NULL, 0, NULL);\n"
    "INSERT INTO cislst VALUES (7, 'SYS', 'Typy objektů', 0);\n"
    "INSERT INTO cislst VALUES (50, 'SYS', 'Stavy zakázek', 0);\n"
    "INSERT INTO cislst VALUES (59, 'SYS', 'Skupiny uživatelů', 0);\n"
    "INSERT INTO cislst VALUES (300, 'SYS', 'Skupiny parametrů', 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (1, 50, 1, 'nová', 10, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (2, 50, 2, 'hotová', 20, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (3, 50, 5, 'zrušená', 50, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (4, 7, 40, 'Zakázka', 10, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (5, 300, 1, 'standardní', 10, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (6, 300, 2, 'technické', 20, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (7, 7, 42, 'Termíny', 20, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (8, 7, 60, 'Události', 30, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (9, 7, 300, 'Další parametry', 40, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (10, 59, 40, 'Zakázky', 10, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (11, 59, 41, 'Archiv', 20, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (12, 59, 300, 'Parametry', 30, 0, 0);\n"
    "INSERT INTO grpusr VALUES (1, 40, 7, 1, 1, 0, 1);\n"
    "INSERT INTO grpusr VALUES (2, 300, 7, 1, 1, 1, 1);\n"
    "INSERT INTO grpusr VALUES (3, 41, 8, 0, 1, 0, 0);\n";

class ParamsFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        for (const TableDef& table : kTables) {
            const QString name = QString::fromLatin1(table.name);
            const QString upper = name.toUpper();
            if (Scalar(QStringLiteral("SELECT COUNT(*) FROM rdb$relations WHERE rdb$relation_name='%1'").arg(upper)) == 0)
                Exec(QStringLiteral("CREATE TABLE %1 (%2);").arg(name, QLatin1String(table.columns)));
            else
                Exec(QStringLiteral("DELETE FROM %1;").arg(name));
            if (Scalar(QStringLiteral("SELECT COUNT(*) FROM rdb$generators WHERE rdb$generator_name='GEN_%1'").arg(upper)) == 0)
                Exec(QStringLiteral("CREATE GENERATOR GEN_%1;").arg(upper));
            // Keys drawn from the generator stay clear of the fixed idents the tests insert.
            Exec(QStringLiteral("SET GENERATOR GEN_%1 TO 1000;").arg(upper));
        }
        Exec(QString::fromUtf8(kRows));
        LogStatements();
    }

    // A new order, not in a list, on the test connection.
    std::unique_ptr<TZakazkItem> NewOrder(const QString& nazev)
    {
        auto record = NewSQLObject<TZakazkItem>();
        record->SetModel(m_model.get());
        record->InitNew();
        record->SetNew(true);
        record->FieldByName(QStringLiteral("nazev"))->SetText(nazev);
        return record;
    }

    // The orders the user may read, in ident order, as a list on the test connection.
    std::unique_ptr<TZakazkList> LoadedOrders()
    {
        auto list = NewSQLObject<TZakazkList>();
        list->SetModel(m_model.get());
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1 ORDER BY ident"));
        return list;
    }

    std::unique_ptr<TZakazkItem> StoredOrder(int ident)
    {
        auto record = NewSQLObject<TZakazkItem>();
        record->SetModel(m_model.get());
        record->LoadById(ident);
        return record;
    }

    ParamsContext m_context;
    AppContextScope m_scope{&m_context};
};

} // namespace beacon::paramtest
