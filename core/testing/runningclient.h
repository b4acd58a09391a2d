#pragma once
// A running client on an embedded database: the global object of a scratch installation whose
// settings name a fresh database that holds the tables of code lists, definitions, users, groups
// and a table of example records (`rtsrec`). A second connection is the independent observer of
// what reached the tables.
#include "base/appcontext.h"
#include "base/utilities.h"
#include "global/clientglobal.h"
#include "testing/embeddeddatabase.h"
#include "testing/failures.h"
#include "testing/scratchclient.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::rightstest {

using coretest::MessageOf;

// The test databases come from the shipped server scripts, which also fill in the code lists and
// definitions the program relies on. Each test starts from empty tables of its own making instead,
// plus `rtsrec`, a table of example records with an owner and a group.
inline const char* kSchema = R"(
DELETE FROM cislst;
DELETE FROM cisval;
DELETE FROM usrlst;
DELETE FROM usrval;
DELETE FROM usride;
DELETE FROM grpusr;
DELETE FROM syspar;
DELETE FROM sysupg;
CREATE TABLE rtsrec (ident INTEGER NOT NULL, typobj INTEGER, nazev VARCHAR(60), usride INTEGER, sysgrp INTEGER, PRIMARY KEY (ident));
CREATE GENERATOR GEN_RTSREC;
SET GENERATOR GEN_CISLST TO 999;
SET GENERATOR GEN_CISVAL TO 999;
SET GENERATOR GEN_USRLST TO 4999;
SET GENERATOR GEN_USRVAL TO 4999;
SET GENERATOR GEN_USRIDE TO 100;
SET GENERATOR GEN_GRPUSR TO 999;
SET GENERATOR GEN_SYSPAR TO 999;
SET GENERATOR GEN_RTSREC TO 999;
)";

class RightsFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        ASSERT_TRUE(m_tmp.isValid());
        Exec(QString::fromUtf8(kSchema));
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        global = &m_client->Global();
    }

    void TearDown() override
    {
        global = nullptr;
        m_client.reset();
    }

    // The rows of a query as seen by a fresh connection, each row's columns joined by ":".
    QStringList Rows(const QString& sql) const
    {
        auto observer = Open();
        return dbtest::QueryRows(observer.get(), sql, u':');
    }

    // The one value of a one-row, one-column query.
    QString Value(const QString& sql) const
    {
        const QStringList rows = Rows(sql);
        return rows.size() == 1 ? rows.first() : QStringLiteral("<%1 rows>").arg(rows.size());
    }

    TLNVGlobal* global = nullptr;

private:
    std::unique_ptr<coretest::ScratchClient> m_client;
};

} // namespace beacon::rightstest
