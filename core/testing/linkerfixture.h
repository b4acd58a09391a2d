#pragma once
// Shared pieces of the linker and saved-query tests: an embedded database made by the shipped
// server scripts plus a table of example records (orders, object type 40), an application context
// whose main connection is that database, and recording user-interface services.
#include "testing/dbtestutil.h"
#include "testing/orderrecords.h"
#include "base/appcontext.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "db/dbmodel.h"
#include "base/uiservices.h"
#include "db/firebird/firebirdmodel.h"

#include "testing/qstringprint.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <gtest/gtest.h>

#include <map>

namespace beacon::linkertest {

using dbtest::TZakazkItem;
using dbtest::TZakazkList;

class TestContext : public AppContext
{
public:
    int user = 7;
    bool administrator = false;
    TZelDBModel* connection = nullptr;
    QStringList log;

    QString ProgramDir() const override { return QDir::tempPath() + u'/'; }
    QString GetAppDir() const override { return ProgramDir(); }
    QString GetUsrDir() const override { return ProgramDir(); }
    QString GetLanguageDir() override { return ProgramDir(); }
    void WriteLog(const QString& text) override { log << text; }
    QString Translate(const QString&, const QString& defaultText) override { return defaultText; }
    QString GetSetting(const QString&) const override { return QString(); }
    void SetSetting(const QString& name, const QString&) override
    {
        throw AbortError(QStringLiteral("unknown setting ") + name);
    }
    TZelDBModel& GetConnection() override
    {
        if (!connection)
            throw AbortError(QStringLiteral("no main connection"));
        return *connection;
    }
    std::unique_ptr<TZelDBModel> NewConnection() override { return nullptr; }
    int ProgramBuild() const override { return 1; }
    int LastDbBuild() const override { return 1; }
    void LoadLastDbBuild() override {}
    void StoreDbBuild(int, TZelDBModel&) override {}
    int CurrentUserIdent() const override { return user; }
    std::uint32_t RightsMask() const override { return administrator ? 0xFFFFFFFFu : 0u; }
    bool IsAdministrator() const override { return administrator; }
};

// Message boxes are recorded instead of shown.
class RecordingUi : public HeadlessUiServices
{
public:
    static inline QStringList messages;
    void ShowMessage(const QString& text) override { messages << text; }
};

// Example records: orders of object type 40 in table `zakazk` (table code 5), and type 42 in the
// same table.
inline const char* kSchema =
    "CREATE TABLE zakazk (ident INTEGER NOT NULL PRIMARY KEY, typobj INTEGER, usride INTEGER, sysgrp INTEGER,"
    " sysclr INTEGER, nazev VARCHAR(60));\n"
    "CREATE GENERATOR GEN_ZAKAZK;\n";

class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        m_db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        m_model = Open();
        m_model->ExecScriptText(QString::fromUtf8(kSchema));
        m_context.connection = m_model.get();
        m_previousUi = SetUiServices(std::make_unique<RecordingUi>());
        RecordingUi::messages.clear();
    }

    void TearDown() override { SetUiServices(std::move(m_previousUi)); }

    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db->path(), QString(), QString());
    }

    void Exec(const QString& script) { m_model->ExecScriptText(script); }

    // What another connection sees: the rows of a query, each row's values joined by "|".
    QStringList Committed(const QString& sql) const
    {
        auto observer = Open();
        return dbtest::QueryRows(observer.get(), sql);
    }

    TestContext m_context;
    AppContextScope m_scope{&m_context};
    std::unique_ptr<fbtest::TestDatabase> m_db;
    std::unique_ptr<TZelDBModel> m_model;
    std::unique_ptr<UiServices> m_previousUi;
};

} // namespace beacon::linkertest
