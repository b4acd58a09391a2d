// Update scripts without a database: value substitution by context, loading and sorting, the
// folder rules, the "message" action and the run-and-wait default. The database side is in
// core/tests_db/kobuUpdater_db_test.cpp.
#include "testing/failures.h"
#include "base/errors.h"
#include "db/updatescripts.h"
#include "testing/recordingui.h"
#include "base/uiservices.h"
#include "db/fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace beacon;
using coretest::MessageOf;

namespace {

// Builds the scratch root from the BEACON_TEST_TMP environment variable with "/kobuUpdater"
// appended and creates it with mkpath, so every QTemporaryDir template below has an existing
// parent; with the variable unset the root becomes "/kobuUpdater" at the filesystem root.
QString ScratchRoot()
{
    const QString root = qEnvironmentVariable("BEACON_TEST_TMP") + QStringLiteral("/kobuUpdater");
    QDir().mkpath(root);
    return root;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // The parent folders are made first because the tests write straight into "XML/" and
    // "XML/Server/" below a fresh temporary folder; Truncate makes a second write to the same path
    // replace the old bytes.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from this helper: a failed open marks the test
    // failed, but the calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray Script(const QString& head, const QString& body = QString())
{
    // Head goes inside ApplicationUpdate and body after it, both inside the Update root; with an
    // empty head the script names no build or order, which the sort test reads back as build 0 and
    // order 1000.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update><ApplicationUpdate>") + head
            + QStringLiteral("</ApplicationUpdate>") + body + QStringLiteral("</Update>\n"))
        .toUtf8();
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Substitution

TEST(UpdateSubstitution, ValuesAreQuotedForThePlaceTheyStandIn)
{
    // Each field is found by the name after a "*" in the command, and its type decides the
    // literal: strings are quoted with doubled apostrophes, integers stay bare, and floats turn
    // their decimal comma into a dot, so "1,5" becomes 1.5.
    TZelFields params;
    params.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("O'Brien"));
    params.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("42"));
    params.AddField(QStringLiteral("identx"), zft_integer, QStringLiteral("7"));
    params.AddField(QStringLiteral("cena"), zft_float, QStringLiteral("1,5"));
    // A string field with no value: the cases show it becomes NULL when it stands bare and an
    // empty text when it stands between apostrophes.
    params.AddField(QStringLiteral("prazdne"), zft_string);
    params.AddField(QStringLiteral("jmeno"), zft_string, QStringLiteral("a\"b"));
    params.AddField(QStringLiteral("utok"), zft_string, QStringLiteral("x'); DROP TABLE t; --"));

    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"UPDATE t SET n='*nazev'", "UPDATE t SET n='O''Brien'"},
        {"UPDATE t SET n=*nazev", "UPDATE t SET n='O''Brien'"},
        {"INSERT INTO t VALUES ('*utok')", "INSERT INTO t VALUES ('x''); DROP TABLE t; --')"},
        {"INSERT INTO t VALUES (*utok)", "INSERT INTO t VALUES ('x''); DROP TABLE t; --')"},
        {"WHERE ident=*ident OR ident=*identx", "WHERE ident=42 OR ident=7"},
        {"WHERE ident=*IDENT", "WHERE ident=42"},
        {"SET cena=*cena", "SET cena=1.5"},
        {"SET n=*prazdne, m='*prazdne'", "SET n=NULL, m=''"},
        {"SELECT \"*jmeno\" FROM t", "SELECT \"a\"\"b\" FROM t"},
        {"SET n='it''s *nazev' -- *nazev", "SET n='it''s O''Brien' -- *nazev"},
        {"SET n=1 /* *nazev */, m=*ident", "SET n=1 /* *nazev */, m=42"},
        {"SET n=1 // *nazev\nWHERE x=*ident", "SET n=1 // *nazev\nWHERE x=42"},
        {"SELECT * FROM t WHERE k=:identity", "SELECT * FROM t WHERE k=17"},
        {"SELECT :IDENTITY, :identityx", "SELECT 17, :identityx"},
        {"SELECT COUNT(*) FROM t", "SELECT COUNT(*) FROM t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubstituteParams(QString::fromUtf8(c.command), &params, 17), QString::fromUtf8(c.expected))
            << c.command;
    }
}

// A negative number put in right after a minus would make "--" and comment out the rest of the
// statement (what follows could be the WHERE clause); a blank keeps the two apart.
TEST(UpdateSubstitution, NegativeNumbersAfterAMinusStartNoComment)
{
    TZelFields params;
    params.AddField(QStringLiteral("cislo"), zft_integer, QStringLiteral("-5"));
    params.AddField(QStringLiteral("castka"), zft_float, QStringLiteral("-0,5"));
    // Worked case: "1-*cislo" with cislo = -5 becomes "1- -5". The blank goes in only for a
    // negative value right after a minus: "-*cislo-:identity" with identity 3 gives "- -5-3", and
    // inside apostrophes the text stays "1--5", since there a double minus starts no comment.
    const struct {
        const char* command;
        int identity;
        const char* expected;
    } cases[] = {
        {"UPDATE t SET a=1-*cislo WHERE id=1", 0, "UPDATE t SET a=1- -5 WHERE id=1"},
        {"UPDATE t SET a=b-*castka WHERE id=1", 0, "UPDATE t SET a=b- -0.5 WHERE id=1"},
        {"UPDATE t SET a=1-:identity WHERE id=1", -3, "UPDATE t SET a=1- -3 WHERE id=1"},
        {"UPDATE t SET a=1-*cislo-:identity", 3, "UPDATE t SET a=1- -5-3"},
        {"SELECT '1-*cislo', '1-:identity'", -3, "SELECT '1--5', '1--3'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstituteParams(QString::fromUtf8(c.command), &params, c.identity), QString::fromUtf8(c.expected)) << c.command;
}

TEST(UpdateSubstitution, ValuesThatCannotBeLiteralsFail)
{
    // The integer field's text "1 OR 1=1" is no number and a stream field has no literal form, so
    // both bare substitutions are expected to throw; MessageOf gives the thrown message, and a
    // non-empty one is the proof.
    TZelFields params;
    params.AddField(QStringLiteral("cislo"), zft_integer, QStringLiteral("1 OR 1=1"));
    params.AddField(QStringLiteral("data"), zft_stream, QStringLiteral("x"));
    EXPECT_FALSE(MessageOf([&] { SubstituteParams(QStringLiteral("DELETE FROM t WHERE a=*cislo"), &params, 0); }).isEmpty());
    EXPECT_FALSE(MessageOf([&] { SubstituteParams(QStringLiteral("UPDATE t SET a=*data"), &params, 0); }).isEmpty());
    // Inside a literal the same text is harmless.
    EXPECT_EQ(SubstituteParams(QStringLiteral("SELECT '*cislo'"), &params, 0), QStringLiteral("SELECT '1 OR 1=1'"));
}

// ------------------------------------------------------------------------------------------------
// Loading, sorting and folders

TEST(UpdateList, ScriptsSortByBuildThenOrderThenName)
{
    // b.XML and tags in other cases ("BUILD", "Order") are read, so the extension and tag names
    // match in any case; notes.txt is not loaded, since only the five .xml files appear in the
    // result. Equal build and order fall back to the file name, putting b.XML before e.xml.
    QTemporaryDir dir(ScratchRoot() + QStringLiteral("/sortXXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/XML/");
    WriteFile(folder + QStringLiteral("a.xml"), Script(QStringLiteral("<build>5</build><order>20</order>")));
    WriteFile(folder + QStringLiteral("b.XML"), Script(QStringLiteral("<BUILD>5</BUILD><Order>10</Order>")));
    WriteFile(folder + QStringLiteral("c.xml"), Script(QStringLiteral("<build>4</build><order>90</order>")));
    WriteFile(folder + QStringLiteral("e.xml"), Script(QStringLiteral("<build>5</build><order>10</order>")));
    WriteFile(folder + QStringLiteral("d.xml"), Script(QString())); // build 0, order 1000
    WriteFile(folder + QStringLiteral("notes.txt"), "not a script");

    TKobUpdateXMLList list(folder);
    // The scratch folder is the one allowed root; without a root LoadFolder refuses to read, as
    // the last list test shows.
    list.AllowedRoots = {dir.path()};
    QStringList log;
    list.Log = [&](const QString& line) { log << line; };
    list.LoadFolder();

    QStringList order;
    for (const auto& item : list)
        order << QFileInfo(item->FileName()).fileName() + u':' + QString::number(item->Build) + u'/'
                + QString::number(item->Order);
    EXPECT_EQ(order, (QStringList{QStringLiteral("d.xml:0/1000"), QStringLiteral("c.xml:4/90"),
                                  QStringLiteral("b.XML:5/10"), QStringLiteral("e.xml:5/10"),
                                  QStringLiteral("a.xml:5/20")}));
    EXPECT_TRUE(list.LoadErrors.isEmpty());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("UPDATE XML Dir:") + folder);
}

TEST(UpdateList, TheServerRunTakesServerScriptsOfEachBuildInRangeAndRecordsEveryBuild)
{
    QTemporaryDir dir(ScratchRoot() + QStringLiteral("/buildsXXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/XML/Server/");
    // Scripts that need no connection: "every" with no action.
    const QString every = QStringLiteral("<Run>every</Run>");
    WriteFile(folder + QStringLiteral("b0.xml"), Script(QStringLiteral("<build>0</build>") + every));
    WriteFile(folder + QStringLiteral("b1.xml"), Script(QStringLiteral("<build>1</build>") + every));
    WriteFile(folder + QStringLiteral("b2client.xml"), Script(QStringLiteral("<build>2</build><side>client</side>") + every));
    WriteFile(folder + QStringLiteral("b3.xml"), Script(QStringLiteral("<build>3</build><side>SERVER</side>") + every));
    WriteFile(folder + QStringLiteral("b3first.xml"), Script(QStringLiteral("<build>3</build><order>5</order>") + every));
    WriteFile(folder + QStringLiteral("b5.xml"), Script(QStringLiteral("<build>5</build>") + every));

    TKobUpdateXMLList list(folder);
    list.AllowedRoots = {dir.path()};
    QStringList log;
    list.Log = [&](const QString& line) { log << line; };
    list.LoadFolder();
    std::vector<int> stored;
    // Builds 1 to 4 are run: b0 and b5 lie outside, and b2client is a client script and is passed
    // over. Yet every build from 1 to 4 reaches the store callback, including 2 and 4, which have
    // no server script.
    const TKobUpdateRunResult result = RunServerScripts(list, 1, 4, [&](int build) { stored.push_back(build); });
    EXPECT_TRUE(result.Ok);
    EXPECT_EQ(result.LastStoredBuild, 4);
    EXPECT_EQ(stored, (std::vector<int>{1, 2, 3, 4}));
    QStringList applied;
    for (const QString& line : log.filter(QStringLiteral("SERVER UPDATE ")))
        applied << QFileInfo(line.mid(14)).fileName();
    // b1 has no side tag and still runs as a server script. Of the two build 3 scripts, b3first
    // runs first because its order 5 is below the default, and "SERVER" in capitals still counts
    // as server.
    EXPECT_EQ(applied, (QStringList{QStringLiteral("b1.xml"), QStringLiteral("b3first.xml"), QStringLiteral("b3.xml")}));
    // Server scripts stay in their folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);
}

TEST(UpdateList, BrokenScriptsAreListedAndTheRestLoads)
{
    QTemporaryDir dir(ScratchRoot() + QStringLiteral("/brokenXXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/XML/Server/");
    WriteFile(folder + QStringLiteral("good.xml"), Script(QStringLiteral("<build>1</build>")));
    // Three damaged files: broken.xml ends inside its elements, badbuild.xml has a build that is
    // no number, and entity.xml declares an external entity; each gives one entry in LoadErrors,
    // and none joins the list.
    WriteFile(folder + QStringLiteral("broken.xml"), "<Update><ApplicationUpdate>");
    WriteFile(folder + QStringLiteral("badbuild.xml"), Script(QStringLiteral("<build>one</build>")));
    // A script may not declare an external entity, even one it does not use.
    WriteFile(folder + QStringLiteral("entity.xml"),
              "<?xml version=\"1.0\"?>\n<!DOCTYPE Update [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n"
              "<Update><ApplicationUpdate><build>1</build></ApplicationUpdate></Update>\n");

    TKobUpdateXMLList list(folder);
    list.AllowedRoots = {dir.path()};
    list.Log = [](const QString&) {};
    list.LoadFolder();
    EXPECT_EQ(list.Count(), 1);
    ASSERT_EQ(list.LoadErrors.size(), 3);
    EXPECT_TRUE(list.LoadErrors.filter(QStringLiteral("vnější entitu e")).size() == 1) << list.LoadErrors.join(u'\n').toStdString();

    // A server run over a list with an unreadable script records no build.
    std::vector<int> stored;
    // A list with load errors makes the run return Ok false and call the store callback for no
    // build, even though good.xml loaded.
    const TKobUpdateRunResult result = RunServerScripts(list, 1, 3, [&](int b) { stored.push_back(b); });
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(stored.empty());
}

TEST(UpdateList, ScriptsOutsideTheAllowedFoldersAreRefused)
{
    QTemporaryDir programDir(ScratchRoot() + QStringLiteral("/progXXXXXX"));
    QTemporaryDir elsewhere(ScratchRoot() + QStringLiteral("/elseXXXXXX"));
    const QString outsideFolder = elsewhere.path() + QStringLiteral("/XML/");
    WriteFile(outsideFolder + QStringLiteral("a.xml"), Script(QStringLiteral("<build>1</build>")));

    // A folder outside the roots (for example a user's own AppDir setting) is not read at all.
    TKobUpdateXMLList outside(outsideFolder);
    // The roots hold only programDir, and the folder lies in another temporary folder, so
    // LoadFolder throws and loads nothing.
    outside.AllowedRoots = {programDir.path()};
    outside.Log = [](const QString&) {};
    EXPECT_FALSE(MessageOf([&] { outside.LoadFolder(); }).isEmpty());
    EXPECT_EQ(outside.Count(), 0);

    // No roots: nothing is read.
    TKobUpdateXMLList noRoots(outsideFolder);
    // With AllowedRoots left empty, LoadFolder throws as well: no root means no folder is allowed.
    noRoots.Log = [](const QString&) {};
    EXPECT_FALSE(MessageOf([&] { noRoots.LoadFolder(); }).isEmpty());

    // A link inside the program folder that leads out of it is refused; the real file loads.
    const QString inside = programDir.path() + QStringLiteral("/XML/");
    WriteFile(inside + QStringLiteral("own.xml"), Script(QStringLiteral("<build>2</build>")));
    // QFile::link makes a symbolic link on Unix-like systems. The link's own path is inside the
    // root but its target is not, so the check follows where the file really lies: link.xml
    // becomes the one load error and own.xml the only item.
    ASSERT_TRUE(QFile::link(outsideFolder + QStringLiteral("a.xml"), inside + QStringLiteral("link.xml")));
    TKobUpdateXMLList list(inside);
    list.AllowedRoots = {programDir.path()};
    list.Log = [](const QString&) {};
    list.LoadFolder();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(QFileInfo(list.GetItem(0)->FileName()).fileName(), QStringLiteral("own.xml"));
    EXPECT_EQ(list.LoadErrors.size(), 1);
}

// ------------------------------------------------------------------------------------------------
// Applying scripts that need no connection

TEST(UpdateApply, MessageOpensOnlyWebAddressesAndAFailedScriptStays)
{
    // The test reads ui->opened as the list of addresses the message action asked to open.
    coretest::UiServicesScope<> ui;

    QTemporaryDir dir(ScratchRoot() + QStringLiteral("/msgXXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/XML/");
    const QString head = QStringLiteral("<side>client</side><Action>Message</Action>");
    // Only http and https, in any case, are opened. File, a program path and javascript make the
    // script Failed without opening anything, and an empty url is Applied with nothing opened.
    const struct {
        const char* name;
        const char* url;
        TKobUpdateResult result;
        bool opened;
    } cases[] = {
        {"web.xml", "https://example.com/news?a=1", TKobUpdateResult::Applied, true},
        {"plain.xml", "HTTP://example.com/", TKobUpdateResult::Applied, true},
        {"file.xml", "file:///etc/passwd", TKobUpdateResult::Failed, false},
        {"program.xml", "/usr/bin/xterm", TKobUpdateResult::Failed, false},
        {"js.xml", "javascript:alert(1)", TKobUpdateResult::Failed, false},
        {"empty.xml", "", TKobUpdateResult::Applied, false},
    };
    for (const auto& c : cases) {
        const QString path = folder + QString::fromUtf8(c.name);
        WriteFile(path, Script(head, QStringLiteral("<message><url>%1</url><Notice>n</Notice></message>")
                                          .arg(QString::fromUtf8(c.url))));
        // A new list per case keeps log to that case's lines; the item is loaded straight from its
        // path with SetFileName and Load, without LoadFolder.
        TKobUpdateXMLList list(folder);
        list.AllowedRoots = {dir.path()};
        QStringList log;
        list.Log = [&](const QString& line) { log << line; };
        TKobUpdateXMLItem script(&list);
        script.SetFileName(path);
        script.Load();
        ui->opened.clear();
        EXPECT_EQ(list.ApplyUpdateScript(script), c.result) << c.name;
        EXPECT_EQ(ui->opened.size(), c.opened ? 1 : 0) << c.name;
        // A client script is deleted after a good run and kept after a failed one.
        EXPECT_EQ(QFile::exists(path), c.result == TKobUpdateResult::Failed) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("Action: message"))) << c.name;
        EXPECT_EQ(log.filter(QStringLiteral("!!!ERROR!!! ")).size(), c.result == TKobUpdateResult::Failed ? 1 : 0)
            << c.name;
    }
}

TEST(UpdateApply, ForApplicationAndDeleteOnFinish)
{
    QTemporaryDir dir(ScratchRoot() + QStringLiteral("/appXXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/XML/");
    // ForApplication is compared with AppName case-sensitively, so "Beacon.exe" differs from
    // "beacon.exe" and is Skipped, and a skipped script stays on disk. DeleteOnFinish false keeps
    // an applied script, and "TRUE" is read as true in any case.
    const struct {
        const char* head;
        const char* finish;
        TKobUpdateResult result;
        bool kept;
    } cases[] = {
        {"<side>client</side><ForApplication>beacon.exe</ForApplication>", "", TKobUpdateResult::Applied, false},
        {"<side>client</side><ForApplication>obchecker.exe</ForApplication>", "", TKobUpdateResult::Skipped, true},
        {"<side>client</side><ForApplication>Beacon.exe</ForApplication>", "", TKobUpdateResult::Skipped, true},
        {"<side>client</side>", "<Finish><DeleteOnFinish>false</DeleteOnFinish></Finish>", TKobUpdateResult::Applied, true},
        {"<side>client</side>", "<Finish><DeleteOnFinish>TRUE</DeleteOnFinish></Finish>", TKobUpdateResult::Applied, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own file name, s1.xml to s5.xml, so a file kept by one case is never
        // read by the next.
        const QString path = folder + QStringLiteral("s%1.xml").arg(++n);
        WriteFile(path, Script(QString::fromUtf8(c.head), QString::fromUtf8(c.finish)));
        TKobUpdateXMLList list(folder);
        list.Log = [](const QString&) {};
        TKobUpdateXMLItem script(&list);
        // ForApplication is matched against this AppName, so the cases above compare with
        // beacon.exe.
        script.AppName = QStringLiteral("beacon.exe");
        script.SetFileName(path);
        script.Load();
        EXPECT_EQ(list.ApplyUpdateScript(script), c.result) << c.head << c.finish;
        EXPECT_EQ(QFile::exists(path), c.kept) << c.head << c.finish;
    }
}

// ------------------------------------------------------------------------------------------------
// Run and wait

TEST(UpdateRunAndWait, TheJobRunsOnAWorkerWhileThisThreadServesItsEvents)
{
    HeadlessUiServices ui;
    QThread* jobThread = nullptr;
    bool servedHere = false;
    QObject receiver; // lives in this thread
    // The job posts a blocking queued call to receiver, which lives in this thread. That call can
    // finish only if RunAndWait serves this thread's events while it waits; otherwise the worker
    // and this thread would wait on each other for ever.
    ui.RunAndWait(QStringLiteral("probíhá aktualizace software ..."), [&] {
        jobThread = QThread::currentThread();
        // A queued call to the waiting thread must be served while it waits.
        QMetaObject::invokeMethod(&receiver, [&] { servedHere = QThread::currentThread() == receiver.thread(); },
                                  Qt::BlockingQueuedConnection);
    });
    EXPECT_NE(jobThread, QThread::currentThread());
    EXPECT_TRUE(servedHere);

    // An exception thrown inside the job comes back out of RunAndWait to the caller with its
    // message unchanged.
    EXPECT_EQ(MessageOf([&] { ui.RunAndWait(QString(), [] { throw AbortError(QStringLiteral("job failed")); }); }),
              QStringLiteral("job failed"));
}

TEST(UpdateRunAndWait, OnlyWebAddressesCount)
{
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"http://example.com", true},   {"https://example.com/a?b=c", true}, {" HTTPS://Example.com ", true},
        {"ftp://example.com", false},   {"file:///etc/passwd", false},       {"mailto:a@example.com", false},
        {"http://", false},             {"example.com", false},              {"", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebAddress(QString::fromUtf8(c.address)), c.web) << c.address;
}
