#pragma once
// A running client on an embedded database: the global object of a scratch installation whose
// settings name a fresh database that holds the tables of code lists, definitions, users, groups
// and a table of example records (`rtsrec`). A second connection is the independent observer of
// what reached the tables.
#include "base/appcontext.h"
#include "base/utilities.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "global/clientglobal.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"

#include "testing/qstringprint.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::rightstest {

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

inline void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(content);
}

class RightsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        QDir().mkpath(qEnvironmentVariable("BEACON_TEST_TMP"));
        m_dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("BEACON_TEST_TMP") + QStringLiteral("/rights-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        const QString root = m_dir->path() + QLatin1Char('/');
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("xdg")).toUtf8());
        qputenv("BEACON_COMMON_DATA_DIR", (root + QStringLiteral("common")).toUtf8());
        SetCommonAppDataFolder(QString());

        m_db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        model = Open();
        model->ExecScriptText(QString::fromUtf8(kSchema));

        const QString programDir = root + QStringLiteral("prog/");
        WriteFile(programDir + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
        WriteFile(programDir + QStringLiteral("firma.ini"),
                  "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=" + m_db->path().toUtf8() +
                      "\nconnection-login=\nconnection-passwd=\n");
        global = NewSQLObject<TLNVGlobal>();
        global->SetProgramDir(programDir);
        global->SetArguments({QStringLiteral("firma.ini")});
        global->InitNew();
        global->LoadSettings();
        m_scope = std::make_unique<AppContextScope>(global.get());
    }

    void TearDown() override
    {
        m_scope.reset();
        global.reset();
        model.reset();
        m_db.reset();
        SetCommonAppDataFolder(QString());
        qunsetenv("BEACON_COMMON_DATA_DIR");
        qunsetenv("XDG_DATA_HOME");
    }

    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db->path(), QString(), QString());
    }

    // Runs statements on the test connection.
    void Exec(const QString& script) { model->ExecScriptText(script); }

    // The rows of a query as seen by a fresh connection, each row's columns joined by ":".
    QStringList Rows(const QString& sql) const
    {
        auto observer = Open();
        TZelSelector selector(observer.get());
        selector.SQL = QStringList{sql};
        selector.Execute();
        QStringList rows;
        for (const auto& row : selector.Rows) {
            QStringList values;
            for (const auto& field : *row)
                values << field->GetText();
            rows << values.join(u':');
        }
        return rows;
    }

    // The one value of a one-row, one-column query.
    QString Value(const QString& sql) const
    {
        const QStringList rows = Rows(sql);
        return rows.size() == 1 ? rows.first() : QStringLiteral("<%1 rows>").arg(rows.size());
    }

    std::unique_ptr<TZelDBModel> model;
    std::unique_ptr<TLNVGlobal> global;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<fbtest::TestDatabase> m_db;
    std::unique_ptr<AppContextScope> m_scope;
};

inline QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AbortError& e) {
        return e.message();
    }
    return QString();
}

} // namespace beacon::rightstest
