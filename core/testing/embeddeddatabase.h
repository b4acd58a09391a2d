#pragma once
// The fixture of the core's database tests: a fresh embedded Firebird database per test, copied
// from the template with the shipped schema, the test's own connection to it, a second connection
// as the independent observer of what was committed, and (when asked) the statement log with a
// counter of the statements written since the last look.
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "db/statementlog.h"
#include "fbtestdb.h"
#include "testing/dbtestutil.h"
#include "qstringprint.h"
#include "testing/schemadatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace beacon::coretest {

class EmbeddedDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        m_db = std::make_unique<fbtest::TestDatabase>(SchemaTemplate());
        m_model = Open();
    }

    // A new connection to the test database.
    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db->path(), QString(), QString());
    }

    // Runs a script on the test connection.
    void Exec(const QString& script) { m_model->ExecScriptText(script); }

    // What another connection sees: the rows of a query, each row's values joined by "|".
    QStringList Committed(const QString& sql) const
    {
        auto observer = Open();
        return dbtest::QueryRows(observer.get(), sql);
    }

    // The first value of the first committed row read as a number; -1 when there is no row.
    int CountRows(const QString& sql) const
    {
        const QStringList rows = Committed(sql);
        return rows.isEmpty() ? -1 : rows.front().section(u'|', 0, 0).toInt();
    }

    // The first column of the first row on the test connection; -1 when there is no row.
    int Scalar(const QString& sql) const
    {
        TZelSelector s(m_model.get());
        s.SQL << sql;
        s.Execute();
        return s.Rows.IsEmpty() ? -1 : s.Rows.GetRow(0)->GetField(0)->GetText().toInt();
    }

    // Writes the test connection's statements to a log from now on.
    void LogStatements()
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_log = std::make_unique<TZelStatementLog>(m_tmp.filePath(QStringLiteral("statements.log")));
        m_model->StatementLog = m_log.get();
        m_counter = dbtest::StatementCounter(m_log.get());
    }

    // The kinds of the statements logged since the last call, counted.
    std::map<QString, int> NewStatements() { return m_counter.NewStatements(); }

    // A scratch folder of the test, removed with the fixture.
    QString ScratchPath() const { return m_tmp.path(); }

    std::unique_ptr<fbtest::TestDatabase> m_db;
    std::unique_ptr<TZelDBModel> m_model;
    QTemporaryDir m_tmp{QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("coretest-XXXXXX"))};
    std::unique_ptr<TZelStatementLog> m_log;
    dbtest::StatementCounter m_counter{nullptr};
};

} // namespace beacon::coretest
