// Update scripts on embedded Firebird: once versus every, failed steps (not recorded, logged with
// the statement, the build not recorded), select-driven nested inserts with :identity and values
// holding quotes, typed insert fields, the model skip, and the start-up run whose client scripts
// run on a worker thread with their own connection.
#include "base/appcontext.h"
#include "base/errors.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "base/formatsettings.h"
#include "db/updatescripts.h"
#include "db/dbmodel.h"
#include "base/uiservices.h"
#include "db/fields.h"
#include "db/firebird/firebirdmodel.h"
#include "testing/testcontext.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace beacon;

namespace {

// Creates the parent folders first, then writes the text as UTF-8, truncating any file already
// there so a rewrite replaces it whole. A failed open ends only this helper, not the calling test,
// since an ASSERT in a void helper returns from that helper.
void WriteFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// A script file: head elements of ApplicationUpdate and the tasks of its sql action.
QString SqlScript(const QString& head, const QString& tasks)
{
    // The head elements go inside ApplicationUpdate, before the sql Action. The tasks go into the
    // TaskList of a sql section aimed at the database "main". For example,
    // SqlScript("<build>1</build>", Exec("X")) gives
    // <u><ApplicationUpdate><build>1</build><Action>sql</Action></ApplicationUpdate><sql><Database>main</Database><TaskList><t>…X…</t></TaskList></sql></u>.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<u><ApplicationUpdate>") + head
        + QStringLiteral("<Action>sql</Action></ApplicationUpdate><sql><Database>main</Database><TaskList>") + tasks
        + QStringLiteral("</TaskList></sql></u>\n");
}

QString Exec(const QString& command)
{
    // The command sits in CDATA, so quotes and angle brackets in SQL need no escaping. The task
    // element is named t, which is the name the per-task records in srvupd carry, as in
    // "b2.xml/t[1]".
    return QStringLiteral("<t><TaskType>Exec</TaskType><Command><![CDATA[%1]]></Command></t>").arg(command);
}

// The rows of a query, read through a selector.
std::unique_ptr<TZelSelector> Select(TZelDBModel& model, const QString& sql)
{
    // The selector runs its query at once and is handed back whole, because its Rows live inside
    // it and are only valid while the caller keeps it.
    auto selector = std::make_unique<TZelSelector>(&model);
    selector->SQL = QStringList{sql};
    selector->Execute();
    return selector;
}

// The texts of the first column.
QStringList ColumnOf(TZelDBModel& model, const QString& sql)
{
    // The selector is held until the loop ends so the rows read from it stay valid. Unlike the
    // trimmed helper of the kill test, the texts are returned as the fields give them.
    const std::unique_ptr<TZelSelector> selector = Select(model, sql);
    QStringList values;
    for (const auto& row : selector->Rows)
        values << row->GetField(0)->GetText();
    return values;
}

// Each test gets its own copy of the schema template, a connection to it and a temporary folder
// whose XML/Server subfolder holds the scripts. The members are declared so that the model is
// destroyed before the database copy it is attached to.
class UpdaterDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The model type must be registered before OpenModel can name it.
        RegisterNativeInterbase();
        db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db->path(), QString(), QString());
        model->RefreshTableNames();
        // srvupd and its generator are made only when the template lacks them; the once scripts
        // and the per-task records are written into that table.
        if (!model->TableNames.contains(QStringLiteral("srvupd"), Qt::CaseInsensitive))
            model->ExecScriptText(QStringLiteral("CREATE TABLE srvupd (ident INTEGER NOT NULL PRIMARY KEY, filena VARCHAR(255), datadd DATE);\n"
                                                 "CREATE GENERATOR GEN_SRVUPD;"));
        // QTemporaryDir needs the parent of its template path to exist, so the folder is made
        // first.
        QDir().mkpath(qEnvironmentVariable("BEACON_TEST_TMP"));
        dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("BEACON_TEST_TMP") + QStringLiteral("/upddb-XXXXXX"));
        // The trailing slash lets the tests append file names directly, and it matches the "SERVER
        // UPDATE " + folder + name log line checked later.
        folder = dir->path() + QStringLiteral("/XML/Server/");
        QDir().mkpath(folder);
    }

    // Each call builds a fresh list from the folder as it is now, so files written or deleted
    // between calls are seen. AllowedRoots limits where the list may read to the temporary folder.
    // Every list logs into the same fixture log, which keeps growing across loads until a test
    // clears it.
    std::unique_ptr<TKobUpdateXMLList> Load()
    {
        auto list = std::make_unique<TKobUpdateXMLList>(folder);
        list->AllowedRoots = {dir->path()};
        list->Connection = model.get();
        list->AppName = QStringLiteral("beacon.exe");
        list->Log = [this](const QString& line) { log << line; };
        list->LoadFolder();
        return list;
    }

    QStringList Column(const QString& sql) { return ColumnOf(*model, sql); }

    std::unique_ptr<fbtest::TestDatabase> db;
    std::unique_ptr<TZelDBModel> model;
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    QStringList log;
};

} // namespace

TEST_F(UpdaterDb, OnceRunsOncePerDatabaseEveryRunsEachTime)
{
    // The scripts insert into upd_log, so it must exist before they run.
    model->ExecScriptText(QStringLiteral("CREATE TABLE upd_log (what VARCHAR(20));"));
    WriteFile(folder + QStringLiteral("Once.xml"),
              SqlScript(QStringLiteral("<build>1</build><Run>once</Run>"), Exec(QStringLiteral("INSERT INTO upd_log VALUES ('once');"))));
    WriteFile(folder + QStringLiteral("every.xml"),
              SqlScript(QStringLiteral("<build>1</build><Run>every</Run>"), Exec(QStringLiteral("INSERT INTO upd_log VALUES ('every');"))));

    // Two starts run over one database. On the second start the once script finds its record in
    // srvupd and is skipped, while the every script runs again.
    for (int start = 1; start <= 2; ++start) {
        auto list = Load();
        ASSERT_EQ(list->Count(), 2) << log.join(u'\n').toStdString();
        std::vector<TKobUpdateResult> results;
        for (const auto& script : *list) {
            // With DeleteOnFinish left on, the applied files would be removed and the second Load
            // would find no scripts.
            script->DeleteOnFinish = false; // as the server run keeps its scripts
            results.push_back(list->ApplyUpdateScript(*script));
        }
        // List order: every.xml sorts before once.xml (same build and order, then the name).
        EXPECT_EQ(results[0], TKobUpdateResult::Applied) << "start " << start;
        // Only the once script, which is second in list order, changes from Applied to Skipped on
        // the second start.
        EXPECT_EQ(results[1], start == 1 ? TKobUpdateResult::Applied : TKobUpdateResult::Skipped) << "start " << start;
    }
    QStringList done = Column(QStringLiteral("SELECT what FROM upd_log ORDER BY what"));
    // every ran on both starts and once on the first only, giving three rows; ORDER BY sorts
    // "every" before "once".
    EXPECT_EQ(done, (QStringList{QStringLiteral("every"), QStringLiteral("every"), QStringLiteral("once")}));
    // The once-per-database script is recorded under its lower-cased name, once.
    EXPECT_EQ(Column(QStringLiteral("SELECT filena FROM srvupd WHERE filena='once.xml'")).size(), 1);
    // The record's date is today's date, compared in the application's date format.
    EXPECT_EQ(Column(QStringLiteral("SELECT datadd FROM srvupd WHERE filena='once.xml'")).value(0),
              DateToStr(FormatSettings::Today()));
}

TEST_F(UpdaterDb, AFailedStatementIsLoggedAndNeitherTheScriptNorItsBuildIsRecorded)
{
    model->ExecScriptText(QStringLiteral("CREATE TABLE upd_log (what VARCHAR(20));"));
    // Three builds run in order. Build 2 has a failing middle task, so the run must stop at build
    // 2 and never reach b3.
    WriteFile(folder + QStringLiteral("b1.xml"),
              SqlScript(QStringLiteral("<build>1</build><Run>once</Run>"), Exec(QStringLiteral("INSERT INTO upd_log VALUES ('b1');"))));
    WriteFile(folder + QStringLiteral("b2.xml"),
              SqlScript(QStringLiteral("<build>2</build><Run>once</Run>"),
                        Exec(QStringLiteral("INSERT INTO upd_log VALUES ('b2 first');"))
                            + Exec(QStringLiteral("INSERT INTO upd_missing VALUES ('x');"))
                            + Exec(QStringLiteral("INSERT INTO upd_log VALUES ('b2 last');"))));
    WriteFile(folder + QStringLiteral("b3.xml"),
              SqlScript(QStringLiteral("<build>3</build><Run>once</Run>"), Exec(QStringLiteral("INSERT INTO upd_log VALUES ('b3');"))));

    std::vector<int> stored;
    {
        auto list = Load();
        // Build 3 is never stored. The callback fires only for builds whose scripts all succeeded,
        // so stored collects exactly those.
        const TKobUpdateRunResult result = RunServerScripts(*list, 1, 3, [&](int b) { stored.push_back(b); });
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.FailedBuild, 2);
        // LastStoredBuild is the build before the failed one, which is where the next start must
        // resume.
        EXPECT_EQ(result.LastStoredBuild, 1);
    }
    EXPECT_EQ(stored, std::vector<int>{1});
    // The failing statement is logged with its text; the other tasks of the script ran.
    const QStringList errors = log.filter(QStringLiteral("!!!ERROR!!! "));
    // Exactly one error line is logged: the tasks before and after the failure succeed, and b3
    // never runs.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("INSERT INTO upd_missing VALUES ('x')"))) << errors[0].toStdString();
    // The log names the failed script by its full path, which is folder followed by the file name.
    EXPECT_TRUE(log.contains(QStringLiteral("SERVER UPDATE ") + folder + QStringLiteral("b2.xml")));
    // 'b2 first' and 'b2 last' are present although their script failed, showing that a failed
    // task does not roll back its neighbours. 'b3' is absent because the run stopped.
    EXPECT_EQ(Column(QStringLiteral("SELECT what FROM upd_log ORDER BY what")),
              (QStringList{QStringLiteral("b1"), QStringLiteral("b2 first"), QStringLiteral("b2 last")}));
    // The NOT CONTAINING '/' filter leaves out the per-task records, so only whole-script records
    // are compared, and b2.xml has none.
    EXPECT_EQ(Column(QStringLiteral("SELECT filena FROM srvupd WHERE filena STARTING WITH 'b' AND filena NOT CONTAINING '/' ORDER BY filena")),
              QStringList{QStringLiteral("b1.xml")});
    // The tasks of the failed script that did their work are recorded, so a run after a mend does
    // not repeat them.
    EXPECT_EQ(Column(QStringLiteral("SELECT filena FROM srvupd WHERE filena CONTAINING '/' ORDER BY filena")),
              (QStringList{QStringLiteral("b2.xml/t[1]"), QStringLiteral("b2.xml/t[3]")}));
    // Server scripts are never deleted.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("b2.xml")));

    // Once the cause is mended the next start applies the failed build and the ones after it.
    model->ExecScriptText(QStringLiteral("CREATE TABLE upd_missing (what VARCHAR(20));"));
    // Both are cleared so the checks below see only the second start.
    log.clear();
    stored.clear();
    auto list = Load();
    // The second start begins at build 2, the failed one, as the result of the first start
    // reported.
    const TKobUpdateRunResult again = RunServerScripts(*list, 2, 3, [&](int b) { stored.push_back(b); });
    EXPECT_TRUE(again.Ok);
    // Builds 2 and 3 are stored in order once every task of both succeeds.
    EXPECT_EQ(stored, (std::vector<int>{2, 3}));
    EXPECT_EQ(Column(QStringLiteral("SELECT filena FROM srvupd WHERE filena STARTING WITH 'b' ORDER BY filena")),
              (QStringList{QStringLiteral("b1.xml"), QStringLiteral("b2.xml"), QStringLiteral("b3.xml")}));
    // Only the failed task ran again: every row is there once, and the task records went with the
    // script's own record.
    EXPECT_EQ(Column(QStringLiteral("SELECT what FROM upd_log ORDER BY what")),
              (QStringList{QStringLiteral("b1"), QStringLiteral("b2 first"), QStringLiteral("b2 last"), QStringLiteral("b3")}));
    // The single row 'x' shows that the mended task ran exactly once.
    EXPECT_EQ(Column(QStringLiteral("SELECT what FROM upd_missing")), QStringList{QStringLiteral("x")});
    // The log shows task 1 was skipped because its record said it was already done.
    EXPECT_TRUE(log.contains(QStringLiteral("DONE BEFORE b2.xml/t[1]"))) << log.join(u'\n').toStdString();
    // Once b2.xml is recorded whole, its task records are removed, leaving no entry containing
    // '/'.
    EXPECT_TRUE(Column(QStringLiteral("SELECT filena FROM srvupd WHERE filena CONTAINING '/'")).isEmpty());
}

// A task's Params are put into its own command only; a script for another database than the main
// one runs nothing here.
TEST_F(UpdaterDb, TaskParamsServeTheirCommandAndOtherDatabasesAreLeftAlone)
{
    model->ExecScriptText(QStringLiteral("CREATE TABLE upd_log (what VARCHAR(40));"));
    // The first task's parameters fill *JMENO and *KOD in its own command. JMENO holds a quote,
    // and the result O'Neil7 shows it reached the database as data. The second task's '*JMENO' has
    // no parameters of its own, so it stays literal.
    WriteFile(folder + QStringLiteral("params.xml"),
              SqlScript(QStringLiteral("<build>1</build><Run>every</Run>"),
                        QStringLiteral("<t><TaskType>Exec</TaskType><Params><JMENO>O'Neil</JMENO><KOD>7</KOD></Params>"
                                       "<Command><![CDATA[INSERT INTO upd_log VALUES (*JMENO || *KOD);]]></Command></t>")
                            + Exec(QStringLiteral("INSERT INTO upd_log VALUES ('*JMENO');"))));
    // This script targets the database archiv rather than main. It still counts as Applied, but
    // its insert must not reach upd_log.
    WriteFile(folder + QStringLiteral("other.xml"),
              QStringLiteral("<u><ApplicationUpdate><build>1</build><Run>every</Run><Action>sql</Action></ApplicationUpdate>"
                             "<sql><Database>archiv</Database><TaskList>%1</TaskList></sql></u>")
                  .arg(Exec(QStringLiteral("INSERT INTO upd_log VALUES ('other');"))));
    auto list = Load();
    ASSERT_EQ(list->Count(), 2);
    for (const auto& script : *list) {
        script->DeleteOnFinish = false;
        EXPECT_EQ(list->ApplyUpdateScript(*script), TKobUpdateResult::Applied) << log.join(u'\n').toStdString();
    }
    // Only two rows exist and 'other' is absent, showing the archiv script ran nothing here.
    EXPECT_EQ(Column(QStringLiteral("SELECT what FROM upd_log ORDER BY what")),
              (QStringList{QStringLiteral("*JMENO"), QStringLiteral("O'Neil7")}));
}

TEST_F(UpdaterDb, SelectRowsFeedNestedInsertsWithTheirIdentity)
{
    model->ExecScriptText(QStringLiteral(
        "CREATE TABLE upd_src (ident INTEGER NOT NULL PRIMARY KEY, nazev VARCHAR(60));\n"
        "CREATE TABLE upd_head (ident INTEGER NOT NULL PRIMARY KEY, nazev VARCHAR(80), druh VARCHAR(20));\n"
        "CREATE GENERATOR GEN_UPD_HEAD;\n"
        "CREATE TABLE upd_line (ident INTEGER NOT NULL PRIMARY KEY, head INTEGER, note VARCHAR(80), zdroj INTEGER);\n"
        "CREATE GENERATOR GEN_UPD_LINE;"));
    // The generator is set to 100, so the first ftAutoinc ident drawn is 101, the next 102, and
    // the later top-level insert gets 103.
    model->ExecScriptText(QStringLiteral("SET GENERATOR GEN_UPD_HEAD TO 100;"));
    // The second source row holds doubled quotes and a comment marker, to check that such a value
    // passes through substitution whole.
    model->ExecScriptText(QStringLiteral(
        "INSERT INTO upd_src VALUES (1, 'Alfa');\n"
        "INSERT INTO upd_src VALUES (2, 'O''Brien'';--');"));
    // For each source row, the outer select feeds *ident and *nazev into an insert into upd_head,
    // whose ident comes from GEN_UPD_HEAD through ftAutoinc. The nested line insert then takes
    // :identity, the ident just given to that head row, plus the row's own values.
    const QString tasks = QStringLiteral(
        "<rows><TaskType>select</TaskType><Command>SELECT ident, nazev FROM upd_src ORDER BY ident</Command>"
        "  <SQL><Database>main</Database><TaskList>"
        "    <head><TaskType>insert</TaskType><TableName>upd_head</TableName>"
        "      <Fields><ident DataType=\"ftAutoinc\"/><nazev DataType=\"ftString\">*nazev - kopie</nazev>"
        "              <druh>*druh</druh></Fields>"
        "      <SQL><Database>main</Database><TaskList>"
        "        <line><Command><![CDATA[INSERT INTO upd_line (ident, head, note, zdroj) "
        "VALUES (GEN_ID(GEN_UPD_LINE, 1), :identity, '*nazev', *ident);]]></Command></line>"
        "      </TaskList></SQL>"
        "    </head>"
        "  </TaskList></SQL>"
        "</rows>");
    // A parameter of the outer task travels into the rows' nested tasks as well.
    WriteFile(folder + QStringLiteral("nested.xml"),
              SqlScript(QStringLiteral("<build>1</build>"),
                        QStringLiteral("<p><TaskType>select</TaskType><Command>SELECT 'kopie' AS druh FROM RDB$DATABASE</Command>"
                                       "<SQL><Database>main</Database><TaskList>%1</TaskList></SQL></p>")
                            .arg(tasks)));
    auto list = Load();
    ASSERT_EQ(list->Count(), 1);
    // The log goes into the failure message so a failed step's statement is visible.
    EXPECT_EQ(list->ApplyUpdateScript(*list->GetItem(0)), TKobUpdateResult::Applied) << log.join(u'\n').toStdString();

    auto headQuery = Select(*model, QStringLiteral("SELECT ident, nazev, druh FROM upd_head ORDER BY ident"));
    const TZelRows* heads = &headQuery->Rows;
    ASSERT_EQ(heads->Count(), 2);
    // 101 is the generator's 100 plus one, the first head inserted.
    EXPECT_EQ(heads->GetRow(0)->GetField(0)->GetText(), QStringLiteral("101"));
    EXPECT_EQ(heads->GetRow(0)->GetField(1)->GetText(), QStringLiteral("Alfa - kopie"));
    EXPECT_EQ(heads->GetRow(1)->GetField(1)->GetText(), QStringLiteral("O'Brien';-- - kopie"));
    // druh comes from the outermost select's 'kopie', two task levels up.
    EXPECT_EQ(heads->GetRow(1)->GetField(2)->GetText(), QStringLiteral("kopie"));
    // Each line points at the head inserted for its row, and the quoted value arrived whole.
    auto lineQuery = Select(*model, QStringLiteral("SELECT head, note, zdroj FROM upd_line ORDER BY zdroj"));
    const TZelRows* lines = &lineQuery->Rows;
    ASSERT_EQ(lines->Count(), 2);
    // Line rows sorted by zdroj, the source ident, point at 101 and 102, so each line got the
    // identity of the head inserted for its own row.
    EXPECT_EQ(lines->GetRow(0)->GetField(0)->GetText(), QStringLiteral("101"));
    EXPECT_EQ(lines->GetRow(0)->GetField(1)->GetText(), QStringLiteral("Alfa"));
    EXPECT_EQ(lines->GetRow(1)->GetField(0)->GetText(), QStringLiteral("102"));
    EXPECT_EQ(lines->GetRow(1)->GetField(1)->GetText(), QStringLiteral("O'Brien';--"));
    // The source table keeps its two rows; the quoted text did not turn into extra SQL.
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM upd_src")), QStringList{QStringLiteral("2")});

    // A top-level insert hands no parameter fields to its nested tasks; :identity still names its row.
    WriteFile(folder + QStringLiteral("top.xml"),
              SqlScript(QStringLiteral("<build>2</build>"),
                        QStringLiteral("<head><TaskType>insert</TaskType><TableName>upd_head</TableName>"
                                       "<Fields><ident DataType=\"ftAutoinc\"/><nazev>samostatný</nazev></Fields>"
                                       "<SQL><TaskList><line><Command>INSERT INTO upd_line (ident, head, zdroj) "
                                       "VALUES (GEN_ID(GEN_UPD_LINE, 1), :identity, 9)</Command></line></TaskList></SQL>"
                                       "</head>")));
    auto top = Load(); // the first script was applied outside a server run, so its file is gone
    ASSERT_EQ(top->Count(), 1);
    EXPECT_EQ(top->ApplyUpdateScript(*top->GetItem(0)), TKobUpdateResult::Applied) << log.join(u'\n').toStdString();
    // The top-level head took 103 from GEN_UPD_HEAD, and :identity in its nested line matches it.
    EXPECT_EQ(Column(QStringLiteral("SELECT head FROM upd_line WHERE zdroj=9")), QStringList{QStringLiteral("103")});
    EXPECT_EQ(Column(QStringLiteral("SELECT nazev FROM upd_head WHERE ident=103")), QStringList{QStringLiteral("samostatný")});
}

TEST_F(UpdaterDb, TypedInsertFieldsAndTheModelSkip)
{
    model->ExecScriptText(QStringLiteral(
        "CREATE TABLE upd_typed (ident INTEGER NOT NULL PRIMARY KEY, pocet INTEGER, cena DOUBLE PRECISION, den DATE,"
        " okamzik TIMESTAMP, text VARCHAR(40), data BLOB SUB_TYPE 0);\n"
        "CREATE GENERATOR GEN_UPD_TYPED;"));
    // The bytes of this file are what the ftStream field must load into the BLOB.
    WriteFile(folder + QStringLiteral("picture.bin"), QStringLiteral("PNG-bytes"));
    // The field values are typed texts in the application's format: "1,5" with a decimal comma,
    // and day.month.year dates. The stream value names the file whose bytes go into the BLOB.
    const auto insert = [](const QString& stream) {
        return QStringLiteral("<i><TaskType>INSERT</TaskType><TableName>upd_typed</TableName><Fields>"
                              "<ident DataType=\"ftAutoinc\"/><pocet DataType=\"ftInteger\">12</pocet>"
                              "<cena DataType=\"ftFloat\">1,5</cena><den DataType=\"ftDate\">13.12.2026</den>"
                              "<okamzik DataType=\"ftDateTime\">13.12.2026 10:30:00</okamzik>"
                              "<text>Žluťoučký kůň</text><data DataType=\"ftStream\">%1</data></Fields></i>")
            .arg(stream);
    };
    // The skip task names the ADO model, so it is passed over and logged instead of dropping the
    // table. The keep task names native-interbase in lower case and runs, adding the '!' checked
    // below.
    WriteFile(folder + QStringLiteral("typed.xml"),
              SqlScript(QStringLiteral("<build>1</build>"),
                        insert(QStringLiteral("picture.bin"))
                            + QStringLiteral("<skip><Model>ADO</Model><Command>DROP TABLE upd_typed</Command></skip>")
                            + QStringLiteral("<keep><Model>native-interbase</Model><Command>UPDATE upd_typed SET text = text || '!'</Command></keep>")));
    // A stream naming a file outside the script's folder is refused.
    WriteFile(folder + QStringLiteral("outside.xml"),
              SqlScript(QStringLiteral("<build>2</build>"), insert(dir->path() + QStringLiteral("/XML/Server/picture.bin"))));
    // From XML/Server/, "../../secret" climbs to the temporary folder's root, where the file
    // written next lies.
    WriteFile(folder + QStringLiteral("up.xml"), SqlScript(QStringLiteral("<build>3</build>"), insert(QStringLiteral("../../secret"))));
    WriteFile(dir->path() + QStringLiteral("/secret"), QStringLiteral("secret"));

    auto list = Load();
    // The scripts sort by build, so items 0, 1 and 2 are typed.xml, outside.xml and up.xml.
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->ApplyUpdateScript(*list->GetItem(0)), TKobUpdateResult::Applied) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("MODEL: ADO SKIP COMMAND DROP TABLE upd_typed")));
    // outside.xml fails even though its absolute path names the very picture.bin that typed.xml
    // read by a relative name.
    EXPECT_EQ(list->ApplyUpdateScript(*list->GetItem(1)), TKobUpdateResult::Failed);
    EXPECT_EQ(list->ApplyUpdateScript(*list->GetItem(2)), TKobUpdateResult::Failed);

    auto query = Select(*model, QStringLiteral("SELECT pocet, cena, den, okamzik, text, data FROM upd_typed"));
    const TZelRows* rows = &query->Rows;
    // A single row shows that neither refused script inserted anything.
    ASSERT_EQ(rows->Count(), 1);
    const TZelFields& row = *rows->GetRow(0);
    EXPECT_EQ(row.GetField(0)->GetText(), QStringLiteral("12"));
    // "1,5" was read with a decimal comma as 1.5.
    EXPECT_DOUBLE_EQ(row.GetField(1)->GetAsFloat(), 1.5);
    EXPECT_EQ(row.GetField(2)->GetDisplayText(), QStringLiteral("13.12.2026"));
    EXPECT_EQ(row.GetField(3)->GetDisplayText(), QStringLiteral("13.12.2026 10:30:00"));
    EXPECT_EQ(row.GetField(4)->GetText(), QStringLiteral("Žluťoučký kůň!"));
    // The BLOB field is read through the stream field type to compare its raw bytes.
    EXPECT_EQ(static_cast<const TZelStreamField*>(row.GetField(5))->GetStream(), QByteArray("PNG-bytes"));
}

// ------------------------------------------------------------------------------------------------
// The start-up run through the application context

namespace {

// A context whose main and worker connections open the test database and whose builds live in
// its table `cisver`.
class ScratchContext : public coretest::TestContext
{
public:
    // The program build is 3 and the last database build 0, so the start-up run covers builds 1 to
    // 3, as the "*** SERVER UPDATE 1 - 3" log line checks.
    ScratchContext(QString programDir, QString appDir, QString database) : m_database(std::move(database))
    {
        this->programDir = std::move(programDir);
        this->appDir = std::move(appDir);
        user = 0;
        programBuild = 3;
        lastDbBuild = 0;
        settings = {{QStringLiteral("appname"), QStringLiteral("beacon.exe")}};
        // The new-connection factory records the thread it is called on, so the test can tell
        // whether the client scripts' connection was opened on a worker thread.
        newConnection = [this] {
            newConnectionThread = QThread::currentThread();
            return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_database, QString(), QString());
        };
    }

    // The main connection is opened on first use and kept for the context's lifetime.
    TZelDBModel& GetConnection() override
    {
        if (!m_main)
            m_main = OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_database, QString(), QString());
        return *m_main;
    }
    void LoadLastDbBuild() override
    {
        // MAX over an empty cisver reads back as something toInt cannot parse. Since
        // QString::toInt returns 0 on failure, lastDbBuild becomes 0 both then and when no row is
        // returned.
        const QStringList builds = ColumnOf(GetConnection(), QStringLiteral("SELECT MAX(cbuild) FROM cisver"));
        lastDbBuild = builds.isEmpty() ? 0 : builds[0].toInt();
    }
    // The row goes into the connection passed in, not necessarily the main one.
    void StoreDbBuild(int build, TZelDBModel& connection) override
    {
        TZelFields row;
        row.AddField(QStringLiteral("cbuild"), zft_integer)->SetAsInteger(build);
        row.AddField(QStringLiteral("datadd"), zft_date)->SetAsDate(FormatSettings::Today());
        connection.Insert(row, QStringLiteral("cisver"));
    }

    QThread* newConnectionThread = nullptr;

private:
    QString m_database;
    std::unique_ptr<TZelDBModel> m_main;
};

} // namespace

TEST_F(UpdaterDb, StartUpRunsServerBuildsThenClientScriptsOnAWorkerConnection)
{
    // cisver is made if missing and emptied, so LoadLastDbBuild reads 0 and the run starts from
    // build 1.
    model->RefreshTableNames();
    if (!model->TableNames.contains(QStringLiteral("cisver"), Qt::CaseInsensitive))
        model->ExecScriptText(QStringLiteral("CREATE TABLE cisver (cbuild INTEGER NOT NULL PRIMARY KEY, datadd DATE NOT NULL);"));
    model->ExecScriptText(QStringLiteral("CREATE TABLE upd_log (what VARCHAR(40));"));
    model->ExecScriptText(QStringLiteral("DELETE FROM cisver;"));
    // The fixture's connection is closed; the context opens its own main and worker connections.
    model->Disconnect();

    // The installation: the program folder holds the application data folder.
    const QString appDir = dir->path() + QStringLiteral("/prog/");
    WriteFile(appDir + QStringLiteral("XML/Server/s2.xml"),
              SqlScript(QStringLiteral("<build>2</build><Run>once</Run>"), Exec(QStringLiteral("INSERT INTO upd_log VALUES ('server 2');"))));
    // CURRENT_CONNECTION is stored in the row so the test can later tell which connection ran the
    // client script.
    WriteFile(appDir + QStringLiteral("XML/client.xml"),
              SqlScript(QStringLiteral("<side>client</side>"),
                        Exec(QStringLiteral("INSERT INTO upd_log VALUES ('client ' || CURRENT_CONNECTION);"))));
    // The Finish element is spliced in before the closing tag, so this client script keeps its
    // file after running.
    WriteFile(appDir + QStringLiteral("XML/keep.xml"),
              SqlScript(QStringLiteral("<side>client</side>"), Exec(QStringLiteral("INSERT INTO upd_log VALUES ('keep');")))
                  .replace(QStringLiteral("</u>"), QStringLiteral("<Finish><DeleteOnFinish>false</DeleteOnFinish></Finish></u>")));

    ScratchContext app(dir->path() + QStringLiteral("/prog/"), appDir, db->path());
    AppContextScope scope(&app);
    bool before = false;
    // RunUpdates is told only the program folder as an allowed root. The before callback must be
    // called during the run.
    const TKobUpdateRunResult result = RunUpdates(app, {dir->path() + QStringLiteral("/prog")}, [&] { before = true; });
    EXPECT_TRUE(result.Ok) << result.Errors.join(u'\n').toStdString() << app.log.join(u'\n').toStdString();
    EXPECT_TRUE(before);
    EXPECT_NE(app.newConnectionThread, nullptr);
    EXPECT_NE(app.newConnectionThread, QThread::currentThread());
    // The setting holds the program build once the run has finished.
    EXPECT_EQ(app.GetSetting(QStringLiteral("ver-build")), QStringLiteral("3"));
    EXPECT_TRUE(app.log.contains(QStringLiteral("*** SERVER UPDATE 1 - 3")));
    EXPECT_TRUE(app.log.contains(QStringLiteral("FINISH SRV UPDATE")));
    // The client script ran, was deleted, and ran on a connection other than the main one.
    EXPECT_FALSE(QFile::exists(appDir + QStringLiteral("XML/client.xml")));
    EXPECT_TRUE(QFile::exists(appDir + QStringLiteral("XML/keep.xml")));
    EXPECT_TRUE(QFile::exists(appDir + QStringLiteral("XML/Server/s2.xml")));

    auto check = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db->path(), QString(), QString());
    const QStringList stored = ColumnOf(*check, QStringLiteral("SELECT cbuild FROM cisver ORDER BY cbuild"));
    // Builds 1 and 3 are stored although only build 2 has a script, so every build in the range is
    // recorded.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    const QStringList what = ColumnOf(*check, QStringLiteral("SELECT what FROM upd_log ORDER BY what"));
    // The three rows sort as "client …", "keep" and "server 2".
    ASSERT_EQ(what.size(), 3);
    EXPECT_TRUE(what[0].startsWith(QStringLiteral("client ")));
    EXPECT_EQ(what[1], QStringLiteral("keep"));
    EXPECT_EQ(what[2], QStringLiteral("server 2"));
    const QString mainConnection = ColumnOf(app.GetConnection(), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).value(0);
    // The client row's connection number differs from the main connection's, so the client script
    // ran elsewhere.
    EXPECT_NE(what[0], QStringLiteral("client ") + mainConnection);

    // A user's own AppDir outside the program and common folders is not read.
    ScratchContext stray(dir->path() + QStringLiteral("/prog/"), dir->path() + QStringLiteral("/mine/"), db->path());
    WriteFile(dir->path() + QStringLiteral("/mine/XML/evil.xml"),
              SqlScript(QStringLiteral("<side>client</side>"), Exec(QStringLiteral("DELETE FROM upd_log;"))));
    const TKobUpdateRunResult refused = RunUpdates(stray, {dir->path() + QStringLiteral("/prog")});
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(QFile::exists(dir->path() + QStringLiteral("/mine/XML/evil.xml")));
    // The row count is still 3, so evil.xml's DELETE never ran.
    EXPECT_EQ(ColumnOf(*check, QStringLiteral("SELECT COUNT(*) FROM upd_log")), QStringList{QStringLiteral("3")});
}
