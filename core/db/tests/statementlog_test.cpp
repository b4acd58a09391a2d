// The statement log: the line format and appending to the file.
#include "db/statementlog.h"

#include "base/formatsettings.h"
#include "db/tests/memorymodel.h"
#include "qstringprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::test;

namespace {

// The folder for temporary files is BEACON_TEST_TMP when that variable is set, else the system
// temp path. mkpath creates it when it is missing, and its result is not checked here.
QString TestTmp()
{
    const QString base = qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base;
}

// Returns the text "<unreadable>" rather than failing, so a missing file shows up as a mismatch in
// the EXPECT_EQ that compares the contents.
QString ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

// Truncate drops any earlier contents. An ASSERT inside a void helper only returns from the
// helper, and the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A fixed moment used for every log line, so the expected texts do not depend on the clock.
// StatementLogLine prints it as "5.1.2024 10:30:15".
const double kWhen = FormatSettings::EncodeDate(2024, 1, 5) + FormatSettings::EncodeTime(10, 30, 15, 0);

// The kind becomes a label six characters wide. Kinds that match none of zsk_select, zsk_insert,
// zsk_delete and zsk_update, here 0 and 7, print as "  none". Two blanks separate the time from
// the label. CR and LF each become a blank, so "select a\r\nfrom t" logs as "select a  from t".
TEST(StatementLog, LineFormatByKind)
{
    struct Case
    {
        double when;
        int kind;
        QString text;
        QString line;
    };
    const Case cases[] = {
        {kWhen, zsk_select, QStringLiteral("SELECT * FROM t"), QStringLiteral("5.1.2024 10:30:15  SELECT - SELECT * FROM t")},
        {kWhen, zsk_insert, QStringLiteral("INSERT INTO t (a) VALUES  (:a) "),
         QStringLiteral("5.1.2024 10:30:15  INSERT - INSERT INTO t (a) VALUES  (:a) ")},
        {kWhen, zsk_delete, QStringLiteral("DELETE FROM t"), QStringLiteral("5.1.2024 10:30:15  DELETE - DELETE FROM t")},
        {kWhen, zsk_update, QStringLiteral("UPDATE t SET a= :aWHERE  1=1"),
         QStringLiteral("5.1.2024 10:30:15  UPDATE - UPDATE t SET a= :aWHERE  1=1")},
        {kWhen, 0, QStringLiteral("x"), QStringLiteral("5.1.2024 10:30:15    none - x")},
        {kWhen, 7, QStringLiteral("x"), QStringLiteral("5.1.2024 10:30:15    none - x")},
        // The time is left out at midnight, as everywhere in date-time texts.
        {FormatSettings::EncodeDate(2024, 12, 31), zsk_select, QStringLiteral("s"), QStringLiteral("31.12.2024  SELECT - s")},
        // One statement is one line.
        {kWhen, zsk_select, QStringLiteral("select a\r\nfrom t"), QStringLiteral("5.1.2024 10:30:15  SELECT - select a  from t")},
    };
    // The expected line doubles as the trace message, so a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(StatementLogLine(c.when, c.kind, c.text), c.line) << c.line.toStdString();
}

// Each LogStatement opens the file and appends one line. Whatever another writer put there between
// two calls is kept as it is.
TEST(StatementLog, AppendsLinesAndNeverRewritesTheFile)
{
    // QTemporaryDir fills in the XXXXXX part with a unique suffix and removes the folder when dir
    // goes out of scope.
    QTemporaryDir dir(TestTmp() + QStringLiteral("/statementlog-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sql.log"));
    WriteAll(path, "earlier run\n");

    TZelStatementLog log(path);
    // Now takes the place of the clock the log would otherwise read, so every line carries kWhen.
    log.Now = [] { return kWhen; };
    LogStatement(&log, zsk_delete, QStringLiteral("DELETE FROM a"));
    EXPECT_EQ(ReadAll(path), QStringLiteral("earlier run\n5.1.2024 10:30:15  DELETE - DELETE FROM a\n"));

    // Someone else replaces the file between two statements: the next line is appended to what is
    // there now, nothing held in memory is written back.
    WriteAll(path, "rotated\n");
    LogStatement(&log, zsk_select, QStringLiteral("SELECT 1 FROM b"));
    EXPECT_EQ(ReadAll(path), QStringLiteral("rotated\n5.1.2024 10:30:15  SELECT - SELECT 1 FROM b\n"));

    LogStatement(nullptr, zsk_select, QStringLiteral("nowhere")); // no log, nothing happens
}

// Logged texts keep their :name placeholders, and parameter values never appear; the where field
// is sent as :w1. Statements are numbered from 0 over all that reach MemoryModel. Insert is 0 and
// Update is 1, so the first Delete, number 2, fails and leaves no line, while the repeated Delete,
// number 3, is logged. The script leaves no line either.
TEST(StatementLog, TheModelLogsSuccessfulStatementsWithoutTheirValues)
{
    QTemporaryDir dir(TestTmp() + QStringLiteral("/statementlog-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sql.log"));
    TZelStatementLog log(path);
    log.Now = [] { return kWhen; };

    MemoryModel model;
    model.StatementLog = &log;
    TZelFields row;
    row.AddField(QStringLiteral("usrnam"), zft_string, QStringLiteral("novak"));
    row.AddField(QStringLiteral("usrpwd"), zft_string, QStringLiteral("Heslo123"));
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("4"));

    model.Insert(row, QStringLiteral("usride"));
    model.Update(row, &where, QStringLiteral("usride"));
    model.failAt = 2;
    EXPECT_THROW(model.Delete(&where, QStringLiteral("usride")), AbortError);
    model.Delete(&where, QStringLiteral("usride"));
    // The select consumes this empty one-column data set. Without it OpenStatement throws "no
    // result prepared".
    model.nextResult = std::make_unique<MemoryDataSet>(std::vector<MemoryColumn>{{QStringLiteral("a"), zft_integer}},
                                                       std::vector<std::vector<QVariant>>{});
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select a from usride");
    selector.Execute();
    model.ExecScriptText(QStringLiteral("update usride set usrpwd = null")); // scripts are not logged

    EXPECT_EQ(ReadAll(path),
              QStringLiteral("5.1.2024 10:30:15  INSERT - INSERT INTO usride (usrnam, usrpwd) VALUES  (:usrnam, :usrpwd) \n"
                             "5.1.2024 10:30:15  UPDATE - UPDATE usride SET usrnam= :usrnam, usrpwd= :usrpwd WHERE ident = :w1\n"
                             "5.1.2024 10:30:15  DELETE - DELETE FROM usride WHERE ident = :w1\n"
                             "5.1.2024 10:30:15  SELECT - select a from usride\n"));
}

// Append returns false for a path that is a folder, yet the model still runs the statement.
// statements.size() of 1 shows that the Delete reached the model.
TEST(StatementLog, AnUnwritableLogDoesNotFailTheStatement)
{
    QTemporaryDir dir(TestTmp() + QStringLiteral("/statementlog-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    TZelStatementLog log(dir.path()); // a folder cannot be opened as a file
    EXPECT_FALSE(log.Append(QStringLiteral("x")));
    MemoryModel model;
    model.StatementLog = &log;
    // A Delete with a null where row still builds and sends its statement, even though its log
    // line cannot be written.
    EXPECT_NO_THROW(model.Delete(nullptr, QStringLiteral("t")));
    EXPECT_EQ(model.statements.size(), 1u);
}

} // namespace
