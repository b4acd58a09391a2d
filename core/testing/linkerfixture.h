#pragma once
// Shared pieces of the linker and saved-query tests: an embedded database made by the shipped
// server scripts plus a table of example records (orders, object type 40), an application context
// whose main connection is that database, and recording user-interface services.
#include "base/appcontext.h"
#include "testing/embeddeddatabase.h"
#include "testing/orderrecords.h"
#include "testing/recordingui.h"
#include "testing/testcontext.h"

#include <gtest/gtest.h>

namespace beacon::linkertest {

using dbtest::TZakazkItem;
using dbtest::TZakazkList;

// Example records: orders of object types 40 to 44 in table `zakazk` (table code 5). As in a real
// database, each type is a value of code list 7 and the groups 40 to 44 are values of code list 59.
inline const char* kSchema =
    "CREATE TABLE zakazk (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER,"
    " sysclr INTEGER, nazev VARCHAR(60));\n"
    "CREATE GENERATOR GEN_ZAKAZK;\n"
    "EXECUTE BLOCK AS DECLARE n INTEGER = 40; BEGIN WHILE (n <= 44) DO BEGIN"
    " INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (9700 + :n, 7, :n, 'Zakázky ' || :n, :n, 0, 0);"
    " INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (9800 + :n, 59, :n, 'Skupina ' || :n, :n, 0, 0);"
    " n = n + 1; END END;\n";

class DbFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        Exec(QString::fromUtf8(kSchema));
        m_context.connection = m_model.get();
    }

    // Messages shown while the test runs.
    QStringList& Messages() { return m_ui->messages; }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    coretest::UiServicesScope<> m_ui;
};

} // namespace beacon::linkertest
