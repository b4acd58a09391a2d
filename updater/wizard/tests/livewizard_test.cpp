// The updater's wizard against an update server on loopback: the switches, a good update through
// the window (list request, offers, downloads, installation, receipts, client start), hostile and
// broken packages refused with the installation unchanged and no receipt, the countdown and what
// stops it, and file mode.
#include "updater/wizard/livepages.h"
#include "updater/wizard/livewizard.h"
#include "updater/tests/updaterfixtures.h"

#include "global/clientglobal.h"
#include "qstringprint.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon {
namespace {

using coretest::UiServicesScope;
using shelltest::ErrorWindowsScope;
using shelltest::ScriptedUi;
using updatertest::HttpAnswer;
using updatertest::MakeZip;
using updatertest::Offer;
using updatertest::Sha256Hex;
using updatertest::TestHttpServer;
using updatertest::TreeSnapshot;
using updatertest::UpdateReply;
using updatertest::ZipEntry;

// Builds an archive with MakeZip at a fixed scratch name and returns its bytes. The file is
// removed first so that a failed MakeZip can never hand back an archive left by an earlier call.
// It is removed again afterwards because tests pass root.path() as the folder, and Installation()
// snapshots that tree. A failed build is only recorded by EXPECT_TRUE, so the test carries on with
// whatever bytes were read, possibly none.
QByteArray ZipBytes(const QString& folder, const std::vector<ZipEntry>& entries)
{
    const QString path = folder + QStringLiteral("/made.zip");
    QFile::remove(path);
    EXPECT_TRUE(MakeZip(path, entries));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
}

using updatertest::Read;

// A scratch installation for each test. It has program, common and user folders under one
// temporary root, a loopback HTTP server that records every request, the global object with its
// context scope, a scripted UI that records started programs and file choices, and a counter of
// error boxes.
struct LiveFixture : ::testing::Test
{
    QTemporaryDir root;
    TestHttpServer server;
    std::unique_ptr<TLNVGlobal> global;
    // Kept optional because AppContextScope needs the global object, which exists only once SetUp
    // has made it; TearDown leaves the scope explicitly.
    std::optional<AppContextScope> scope;
    UiServicesScope<ScriptedUi> ui;
    ErrorWindowsScope errors;
    QString program, common, user;

    void SetUp() override
    {
        // ASSERT in SetUp stops the test before any folder or file is written into an unusable
        // root.
        ASSERT_TRUE(root.isValid());
        program = root.path() + QStringLiteral("/program/");
        common = root.path() + QStringLiteral("/common/");
        user = root.path() + QStringLiteral("/user/");
        for (const QString& folder : {program, common, user})
            ASSERT_TRUE(QDir().mkpath(folder));
        Write(program + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\n");
        // The client binary holds the marker "BEACON-BUILD:258". The explicit length of 27 takes
        // the text without the literal's terminator, and one NUL is then appended. The list
        // request in GoodUpdateThroughTheWindow expects eversio=258, read from this marker.
        Write(program + QStringLiteral("beacon"), QByteArray("old client BEACON-BUILD:258", 27) + '\0');
        // Gives the common folder content of its own, so snapshots would show any change made
        // there.
        Write(common + QStringLiteral("XML/0001.xml"), "<script/>");
        global = NewSQLObject<TLNVGlobal>();
        global->SetProgramDir(program);
        global->SetArguments({QStringLiteral("beacon.ini")});
        scope.emplace(global.get());
        // InitNew runs inside the scope emplaced just above, so the global is current while it
        // initialises.
        global->InitNew();
        // Points the common and user folders at the scratch tree. The tests expect "_Common Files"
        // entries to land under common, "_Local Files" under user and "_Program Files" under
        // program, with downloads staged in user/tmp.
        global->SetSetting(QStringLiteral("AppDir"), common);
        global->SetSetting(QStringLiteral("UsrDir"), user);
        global->SetSetting(QStringLiteral("company"), QStringLiteral("Firma & syn"));
        // The tests check this value afterwards: it stays 46000 when nothing was attempted and
        // reads 46007 after the runs that got a package.
        global->SetSetting(QStringLiteral("NextUpdate"), QStringLiteral("46000"));
        // The dictionary's folder is made on first use; make it before any snapshot.
        global->GetLanguageDir();
    }
    // Leaves the context before the members are destroyed, so no later code runs with this test's
    // global as the current one.
    void TearDown() override { scope.reset(); }

    // Creates the parent folders first. A failed open ends only this helper, as ASSERT returns
    // from the function it is in, and the calling test carries on.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The settings file's name comes first, then "url" with the loopback list address, so every
    // wizard asks the test server; further switches are appended after them.
    QStringList Arguments(const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("beacon.ini"), QStringLiteral("url"), server.Url(kUpdateListPath)} + extra;
    }
    // The installation without the log file, the settings and the scratch folder.
    QStringList Installation() const
    {
        // Entries are compared as whole strings. Anything starting with the log's path or with
        // user/tmp is dropped, because every run writes there even when nothing is installed.
        QStringList tree = TreeSnapshot(root.path());
        tree.removeIf([](const QString& entry) {
            return entry.startsWith(QStringLiteral("program/beacon.log")) || entry.startsWith(QStringLiteral("user/tmp"));
        });
        return tree;
    }
    // Every wizard asks for the list at this path, so one call replaces the list for the next
    // fetch.
    void ServeList(const std::vector<Offer>& offers) { server.Serve(QStringLiteral("/live/updater0905.asp"), UpdateReply(offers)); }
    QString PackageUrl(const QString& name) const { return server.Url(QStringLiteral("/packages/") + name); }
    // Each delivery receipt is a request to this path carrying eident set to the third field of
    // the installed offer, for example 11 and 12 in the good update.
    QStringList Receipts() const { return server.RequestsTo(QStringLiteral("/cz/jfiles-delete.asp")); }
};

// FindSwitch counts from 1 over the arguments, the settings file included, and compares whole
// words without regard to case.
TEST(LiveSwitches, WholeWordsInAnyCase)
{
    const QStringList arguments = {QStringLiteral("firma.ini"), QStringLiteral("DEBUG"), QStringLiteral("-Run"),
                                   QStringLiteral("/install"), QStringLiteral("--countdown"), QStringLiteral("url"),
                                   QStringLiteral("http://h/x")};
    struct Case
    {
        const char* name;
        int index;
    };
    // Traced: "debug" finds "DEBUG" at 2 and "-run" finds "-Run" at 3. "install" and "-countdown"
    // give -1, because "/install" and "--countdown" are other words. "ebug" is only part of
    // "DEBUG" and gives -1. "firma.ini" is found in slot 1.
    const Case cases[] = {{"debug", 2}, {"-run", 3}, {"install", -1}, {"-countdown", -1}, {"url", 6},
                          {"firma.ini", 1}, {"db", -1}, {"ebug", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindSwitch(arguments, QString::fromLatin1(c.name)), c.index) << c.name;
    // FindSwitch itself does not skip the settings file's slot, so a settings file named like a
    // switch is found at 1.
    EXPECT_EQ(FindSwitch({QStringLiteral("Install")}, QStringLiteral("install")), 1) << "a settings file named like a switch";
}

// Setup alone, without "install", must only set flags, start the log and add step 1; no network is
// involved.
TEST_F(LiveFixture, SwitchesSetTheFlags)
{
    struct Case
    {
        QStringList arguments;
        bool automatic;
        bool startClient;
        bool debug;
        QString listTemplate;
    };
    // The expected template is the configured server followed by kUpdateListPath.
    const QString configured = QStringLiteral("https://aktualizace.example") + kUpdateListPath;
    // Rewritten after SetUp made the global object, yet the first cases expect this server, so the
    // configured address is still read from this file afterwards.
    Write(program + QStringLiteral("global.ini"), "[CLIENT]\nUserIniFileDirectory=0\nUpdateServer=https://aktualizace.example/\n");
    // The second case shows "-run" clearing startClient and "-countdown" clearing automatic, with
    // "db" changing nothing. In the third, "Debug" is found although "-debug" is a different word.
    // The fourth keeps the address verbatim, placeholders included. In the last, "url" without a
    // following address leaves the template empty.
    const Case cases[] = {
        {{QStringLiteral("beacon.ini")}, true, true, false, configured},
        {{QStringLiteral("beacon.ini"), QStringLiteral("-RUN"), QStringLiteral("-countdown"), QStringLiteral("db")}, false, false,
         false, configured},
        {{QStringLiteral("beacon.ini"), QStringLiteral("Debug"), QStringLiteral("-debug")}, true, true, true, configured},
        {{QStringLiteral("beacon.ini"), QStringLiteral("url"), QStringLiteral("http://h/l?%s%s%d%s")}, true, true, false,
         QStringLiteral("http://h/l?%s%s%d%s")},
        {{QStringLiteral("beacon.ini"), QStringLiteral("url")}, true, true, false, QString()},
    };
    for (const Case& c : cases) {
        auto wizard = NewSQLObject<TKobWizardLive>();
        wizard->Setup(*global, c.arguments);
        const std::string name = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(wizard->automatic, c.automatic) << name;
        EXPECT_EQ(wizard->startClient, c.startClient) << name;
        EXPECT_EQ(wizard->debug, c.debug) << name;
        // No case contains "install", and db stays false even when "db" is given.
        EXPECT_FALSE(wizard->install) << name;
        EXPECT_FALSE(wizard->db) << name;
        EXPECT_EQ(wizard->listTemplate, c.listTemplate) << name;
        // Only step Live01 exists until a source is chosen.
        EXPECT_EQ(wizard->StepCount(), 1) << name;
        EXPECT_EQ(wizard->LogLines(), QStringList{QStringLiteral("Průvodce aktualizací")}) << name;
    }
}

TEST_F(LiveFixture, GoodUpdateThroughTheWindow)
{
    // The first package replaces the client, with mode 0755 on the entry, and adds a script to the
    // common folder; the second puts a template into the user folder.
    const QByteArray first = ZipBytes(root.path(), {{QStringLiteral("_Program Files/beacon"), "new client", 0755},
                                                    {QStringLiteral("_Common Files/XML/0002.xml"), "<script2/>"}});
    const QByteArray second = ZipBytes(root.path(), {{QStringLiteral("_Local Files/sablony/dopis.dotx"), "template"}});
    server.Serve(QStringLiteral("/packages/first.zip"), first);
    server.Serve(QStringLiteral("/packages/second.zip"), second);
    // Only the first offer carries a digest, so the second is downloaded without a SHA-256 check.
    // The third offer, with 3 in its fifth field, is shown as "volitelná" and is never requested.
    ServeList({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("first.zip")), QStringLiteral("11"), QStringLiteral("7"),
                QStringLiteral("1"), Sha256Hex(first)},
               {QStringLiteral("Šablony"), PackageUrl(QStringLiteral("second.zip")), QStringLiteral("12"), QStringLiteral("0"),
                QStringLiteral("2"), {}},
               {QStringLiteral("Příklady"), PackageUrl(QStringLiteral("third.zip")), QStringLiteral("13"), QStringLiteral("1"),
                QStringLiteral("3"), {}}});

    // "-countdown" keeps the timer off, so each step here is taken by hand.
    TFrmWizardLive window(*global, Arguments({QStringLiteral("-countdown")}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarvesco On-Line Update"));
    auto* first01 = dynamic_cast<TFrameLive01*>(window.CurrentPage());
    ASSERT_NE(first01, nullptr);
    EXPECT_TRUE(first01->rbInternet->isChecked());
    EXPECT_FALSE(first01->eFiles->isEnabled());
    EXPECT_FALSE(window.Timer.isActive());

    // Making Live02 current fetches the list from the loopback server, once.
    window.actNext->trigger();
    auto* offers = dynamic_cast<TFrameLive02*>(window.CurrentPage());
    ASSERT_NE(offers, nullptr);
    // The "no updates" panel stays hidden because three offers were read, one row each.
    EXPECT_TRUE(offers->pNoupdate->isHidden());
    EXPECT_EQ(offers->GrdMain->RowLimit(), 3);
    const QStringList lists = server.RequestsTo(QStringLiteral("/live/updater0905.asp"));
    ASSERT_EQ(lists.size(), 1);
    // Pins the request built from the template: the company name with its spaces as %20 and the
    // ampersand as it stands, the settings file's name, build 258 from the client's marker, and an
    // empty eorguid.
    EXPECT_EQ(lists[0], QStringLiteral("/live/updater0905.asp?eorgnaz=Firma%20&%20syn&eorgprg=beacon.ini&eversio=258&eorguid="));
    TSQLListObject& rows = *window.LiveWizard().Live02()->ChildList();
    EXPECT_EQ(TextOrEmpty(*rows.GetItem(0), QStringLiteral("update")), QStringLiteral("důležitá"));
    EXPECT_EQ(TextOrEmpty(*rows.GetItem(2), QStringLiteral("update")), QStringLiteral("volitelná"));
    // The second offer's 0 in the fourth field shows as an empty version cell.
    EXPECT_EQ(offers->CellText(QStringLiteral("version"), rows.GetItem(1)->FieldByName(QStringLiteral("version")), *rows.GetItem(1)),
              QString());

    window.actNext->trigger();
    ASSERT_NE(dynamic_cast<TFrameFinish02*>(window.CurrentPage()), nullptr);
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Dokončit"));
    // Clicking Dokončit runs FinishWizard. Only its success turns the button into Zavřít, which
    // the log printed on failure helps to explain.
    window.bNext->click();
    const QString log = dynamic_cast<TFrameFinish02*>(window.CurrentPage())->eLog->toPlainText();
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Zavřít")) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("rozbaluje se soubor first.zip"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("rozbaluje se soubor second.zip"))) << log.toStdString();
    // Each prefix maps to its folder: "_Program Files" to program, "_Common Files" to common, and
    // "_Local Files" to user.
    EXPECT_EQ(Read(program + QStringLiteral("beacon")), QByteArray("new client"));
    EXPECT_EQ(Read(common + QStringLiteral("XML/0002.xml")), QByteArray("<script2/>"));
    EXPECT_EQ(Read(user + QStringLiteral("sablony/dopis.dotx")), QByteArray("template"));
    // Receipts follow the order of the list and cover only the two packages installed.
    EXPECT_EQ(Receipts(), (QStringList{QStringLiteral("/cz/jfiles-delete.asp?eident=11"),
                                       QStringLiteral("/cz/jfiles-delete.asp?eident=12")}));
    EXPECT_TRUE(server.RequestsTo(QStringLiteral("/packages/third.zip")).isEmpty());
    EXPECT_EQ(global->GetSetting(QStringLiteral("NextUpdate")), QStringLiteral("46007"));
    // The client is started as one command: the program folder's "beacon" followed by the settings
    // file's name.
    EXPECT_EQ(ui->started, QStringList{program + QStringLiteral("beacon beacon.ini")});
    // The downloaded archive is removed from the staging folder after installing.
    EXPECT_FALSE(QFile::exists(user + QStringLiteral("tmp/first.zip")));
    EXPECT_EQ(errors.count, 0);
}

TEST_F(LiveFixture, BadPackagesAreRefusedWithoutReceipt)
{
    // The good entry is put into every hostile archive too. Since the installation must stay
    // unchanged, a refusal drops the whole package, not just the bad entry.
    const std::vector<ZipEntry> good = {{QStringLiteral("_Program Files/beacon"), "replaced client"}};
    const QByteArray goodZip = ZipBytes(root.path(), good);
    struct Case
    {
        const char* name;
        HttpAnswer answer;
        QString sha256;
        QString logPart;
        bool nextUpdateMoves;
    };
    const auto zip = [&](std::vector<ZipEntry> entries) {
        return HttpAnswer{200, ZipBytes(root.path(), entries)};
    };
    // The entry limit is set to 1 MiB below, so the 3 MiB entry of zeros is over it. The cut
    // download has no log text to check. According to nextUpdateMoves, the value moves for the
    // four packages refused for their content but not for the cut download or the digest mismatch.
    const Case cases[] = {
        {"parent folder", zip({good[0], {QStringLiteral("_Local Files/../../../escaped.txt"), "x"}}), {},
         QStringLiteral("mimo cílovou"), true},
        {"absolute", zip({good[0], {QStringLiteral("/tmp/escaped.txt"), "x"}}), {}, QStringLiteral("absolutní"), true},
        {"symbolic link", zip({good[0], {QStringLiteral("_Program Files/link"), "/etc/passwd", 0, true}}), {},
         QStringLiteral("odkaz"), true},
        {"zip bomb", zip({good[0], {QStringLiteral("_Local Files/bomb"), QByteArray(3 * 1024 * 1024, '\0')}}), {},
         QStringLiteral("větší"), true},
        {"cut download", HttpAnswer{200, goodZip, "application/zip", goodZip.size() / 2}, {}, QString(), false},
        {"wrong digest", HttpAnswer{200, goodZip}, Sha256Hex("something else"), QStringLiteral("SHA-256"), false},
    };
    for (const Case& c : cases) {
        // Cleared so that Receipts() counts only this case's requests.
        server.requests.clear();
        server.Serve(QStringLiteral("/packages/p.zip"), c.answer);
        ServeList({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("21"), QStringLiteral("1"),
                    QStringLiteral("1"), c.sha256}});
        // Reset for each case, so a move made in an earlier case cannot be mistaken for one made
        // in this case.
        global->SetSetting(QStringLiteral("NextUpdate"), QStringLiteral("46000"));
        const QStringList before = Installation();
        auto wizard = NewSQLObject<TKobWizardLive>();
        // Set before Setup, because with "install" Setup itself fetches the list and runs the
        // finish.
        wizard->packageLimits.maxEntryBytes = 1024 * 1024;
        // With "install" the wizard runs unattended, so no window or countdown is involved.
        wizard->Setup(*global, Arguments({QStringLiteral("install")}));
        EXPECT_FALSE(wizard->InstallResult()) << c.name;
        const QString log = wizard->LogLines().join(u'\n');
        if (!c.logPart.isEmpty())
            EXPECT_TRUE(log.contains(c.logPart)) << c.name << ": " << log.toStdString();
        // Nothing outside the log and the staging folder may change, not even the good entry.
        EXPECT_EQ(Installation(), before) << c.name;
        EXPECT_TRUE(Receipts().isEmpty()) << c.name;
        EXPECT_EQ(global->GetSetting(QStringLiteral("NextUpdate")), c.nextUpdateMoves ? QStringLiteral("46007") : QStringLiteral("46000"))
            << c.name;
        // The refused download does not stay in the staging folder.
        EXPECT_FALSE(QFile::exists(user + QStringLiteral("tmp/p.zip"))) << c.name;
    }
    // The absolute entry must not have been written at its own path either.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/escaped.txt")));
    EXPECT_TRUE(ui->started.isEmpty()) << "an unattended run starts no client";

    // The same good package installs and is acknowledged.
    server.Serve(QStringLiteral("/packages/p.zip"), goodZip);
    // Now with the matching digest, so the check runs and passes.
    ServeList({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("21"), QStringLiteral("1"),
                QStringLiteral("1"), Sha256Hex(goodZip)}});
    // A fresh wizard with default limits, since the 1 MiB limit was set only on the wizards above.
    auto wizard = NewSQLObject<TKobWizardLive>();
    wizard->Setup(*global, Arguments({QStringLiteral("install")}));
    EXPECT_TRUE(wizard->InstallResult()) << wizard->LogLines().join(u'\n').toStdString();
    EXPECT_EQ(Read(program + QStringLiteral("beacon")), QByteArray("replaced client"));
    // The server still holds the receipts of every request since the last clear, and only the one
    // for offer 21 appears.
    EXPECT_EQ(Receipts(), QStringList{QStringLiteral("/cz/jfiles-delete.asp?eident=21")});
    EXPECT_TRUE(ui->started.isEmpty());
}

TEST_F(LiveFixture, DebugKeepsTheReplyAndTheStagingFolder)
{
    const QByteArray zip = ZipBytes(root.path(), {{QStringLiteral("_Local Files/a.txt"), "a"}});
    server.Serve(QStringLiteral("/packages/p.zip"), zip);
    ServeList({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("5"), QStringLiteral("1"),
                QStringLiteral("1"), Sha256Hex(zip)}});
    auto wizard = NewSQLObject<TKobWizardLive>();
    // "debug" together with "install": an unattended run that keeps what debug mode keeps.
    wizard->Setup(*global, Arguments({QStringLiteral("debug"), QStringLiteral("install")}));
    EXPECT_TRUE(wizard->InstallResult()) << wizard->LogLines().join(u'\n').toStdString();
    const QStringList lists = server.RequestsTo(QStringLiteral("/live/updater0905.asp"));
    ASSERT_EQ(lists.size(), 1);
    // Debug mode appends "&debug=1" to the list request.
    EXPECT_TRUE(lists[0].endsWith(QStringLiteral("&debug=1"))) << lists[0].toStdString();
    // The reply is saved byte for byte as the server sent it.
    EXPECT_EQ(Read(user + QStringLiteral("tmp/tarvesco_update.xml")),
              UpdateReply({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("5"),
                            QStringLiteral("1"), QStringLiteral("1"), Sha256Hex(zip)}}));
    // Exactly one staging folder named update-* survives, and it holds the unpacked "_Local Files"
    // entry under the subfolder 2.
    const QStringList staging = QDir(user + QStringLiteral("tmp")).entryList({QStringLiteral("update-*")}, QDir::Dirs);
    ASSERT_EQ(staging.size(), 1);
    EXPECT_EQ(Read(user + QStringLiteral("tmp/") + staging[0] + QStringLiteral("/2/a.txt")), QByteArray("a"));
    // Keeping the staging folder does not stop the installation: the file also reaches the user
    // folder.
    EXPECT_EQ(Read(user + QStringLiteral("a.txt")), QByteArray("a"));
}

TEST_F(LiveFixture, CountdownRunsTheWizardAndAnEmptyListRestartsIt)
{
    // An empty list.
    ServeList({});
    // No "-countdown", so the window counts down from 10 on page 1 and shows the Stop button.
    TFrmWizardLive window(*global, Arguments());
    EXPECT_TRUE(window.Timer.isActive());
    EXPECT_FALSE(window.bStop->isHidden());
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Další > 10"));
    // TimerTimer is called directly, ten ticks standing for ten seconds, so the test does not
    // wait.
    for (int i = 0; i < 10; ++i)
        window.TimerTimer();
    auto* offers = dynamic_cast<TFrameLive02*>(window.CurrentPage());
    ASSERT_NE(offers, nullptr);
    EXPECT_FALSE(offers->pNoupdate->isHidden());
    // On page 2 with an empty list the countdown starts again from 10.
    EXPECT_EQ(window.SecondsLeft(), 10);
    EXPECT_TRUE(window.Timer.isActive());
    // Another ten ticks run the finish and close the window with Ok. With no offers nothing is
    // installed, but the client is still started.
    for (int i = 0; i < 10; ++i)
        window.TimerTimer();
    EXPECT_NE(dynamic_cast<TFrameFinish02*>(window.CurrentPage()), nullptr);
    EXPECT_EQ(window.StoredResult(), TModalResult::Ok) << "the finish ran and closed the window";
    EXPECT_EQ(ui->started, QStringList{program + QStringLiteral("beacon beacon.ini")});
}

TEST_F(LiveFixture, EmptyListStartsTheCountdownEvenWithoutIt)
{
    ServeList({});
    // With "-countdown" page 1 does not count down and hides Stop.
    TFrmWizardLive window(*global, Arguments({QStringLiteral("-countdown")}));
    EXPECT_FALSE(window.Timer.isActive());
    EXPECT_TRUE(window.bStop->isHidden());
    // Reaching page 2 with an empty list starts the countdown anyway.
    window.actNext->trigger();
    EXPECT_TRUE(window.Timer.isActive());
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Další > 10"));
}

TEST_F(LiveFixture, StopPreviousAndChoosingASourceStopTheCountdown)
{
    ServeList({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("1"), QStringLiteral("1"),
                QStringLiteral("1"), {}}});
    // Each action must end the countdown: the Stop button, focus on a source given by mouse or by
    // keyboard, and going back from page 2.
    const std::vector<std::pair<const char*, std::function<void(TFrmWizardLive&)>>> stops = {
        {"stop", [](TFrmWizardLive& w) { w.bStop->click(); }},
        {"radio by mouse",
         [](TFrmWizardLive& w) {
             // Only the focus event is sent, without a click, so it is the focus reason that stops
             // the countdown.
             QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
             QCoreApplication::sendEvent(dynamic_cast<TFrameLive01*>(w.CurrentPage())->rbFile, &focus);
         }},
        {"radio by keyboard",
         [](TFrmWizardLive& w) {
             QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
             QCoreApplication::sendEvent(dynamic_cast<TFrameLive01*>(w.CurrentPage())->rbInternet, &focus);
         }},
        {"previous",
         [](TFrmWizardLive& w) {
             // One offer is served, so page 2 still counts down. The ASSERT below returns only
             // from this lambda.
             w.actNext->trigger();
             ASSERT_TRUE(w.Timer.isActive());
             w.bPrev->click();
         }},
    };
    for (const auto& [name, stop] : stops) {
        TFrmWizardLive window(*global, Arguments());
        ASSERT_TRUE(window.Timer.isActive()) << name;
        stop(window);
        EXPECT_FALSE(window.Timer.isActive()) << name;
        // Stopping also clears automatic, the flag the countdown depends on.
        EXPECT_FALSE(window.LiveWizard().automatic) << name;
        EXPECT_TRUE(window.bStop->isHidden()) << name;
        EXPECT_EQ(window.bNext->text(), QStringLiteral("Další >")) << name;
        // Focus given by the program itself does not count.
    }
    TFrmWizardLive window(*global, Arguments());
    // OtherFocusReason stands for focus set by the program itself.
    QFocusEvent programFocus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(dynamic_cast<TFrameLive01*>(window.CurrentPage())->rbInternet, &programFocus);
    EXPECT_TRUE(window.Timer.isActive());
}

TEST_F(LiveFixture, FileModeNeedsFilesAndInstallsThemWithoutReceipts)
{
    const QString zip = root.path() + QStringLiteral("/local.zip");
    ASSERT_TRUE(MakeZip(zip, {{QStringLiteral("_Local Files/lokalni.txt"), "z disku"}}));
    TFrmWizardLive window(*global, Arguments({QStringLiteral("-countdown"), QStringLiteral("-run")}));
    auto* page = dynamic_cast<TFrameLive01*>(window.CurrentPage());
    ASSERT_NE(page, nullptr);
    // File mode enables the file list and the Add action. Delete stays disabled while the list is
    // empty.
    page->rbFile->click();
    EXPECT_TRUE(page->eFiles->isEnabled());
    EXPECT_TRUE(page->actAddFile->isEnabled());
    EXPECT_FALSE(page->actDelFile->isEnabled());
    // Next with no file shows one error box and stays on page 1.
    window.actNext->trigger();
    EXPECT_EQ(window.CurrentPage(), page) << "no file chosen";
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(errors.last.text.contains(QStringLiteral("nebyl vybrán žádný soubor"))) << errors.last.text.toStdString();

    // The scripted UI answers the file dialog with this path.
    ui->fileToOpen = zip;
    page->actAddFile->trigger();
    EXPECT_EQ(page->eFiles->count(), 1);
    EXPECT_TRUE(page->actDelFile->isEnabled());
    // In file mode the finish follows step 1 directly, so there are two steps in all.
    window.actNext->trigger();
    ASSERT_NE(dynamic_cast<TFrameFinish02*>(window.CurrentPage()), nullptr);
    EXPECT_EQ(window.LiveWizard().StepCount(), 2) << "file mode goes straight to the finish";
    window.actFinish->trigger();
    // On success the next button turns into Close.
    EXPECT_EQ(window.NextButtonAction(), window.actClose);
    EXPECT_EQ(Read(user + QStringLiteral("lokalni.txt")), QByteArray("z disku"));
    // Packages chosen from disk are not deleted after installing.
    EXPECT_TRUE(QFile::exists(zip)) << "the user's own file stays";
    // File mode sends neither a list request nor receipts.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(ui->started.isEmpty()) << "-run";
}

// A list that could not be fetched or read is no answer about updates: the unattended run fails
// with the reason, installs nothing, and the window says why instead of "no updates".
TEST_F(LiveFixture, AnUnreadableListFailsWithItsReasonAndIsNeverNoUpdates)
{
    // An XML reply whose DOCTYPE declares entities. The test expects it refused with a reason that
    // names DOCTYPE.
    QByteArray bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<reply><files><f><caption>&b;</caption></f></files></reply>";
    const QByteArray good = UpdateReply({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("3"),
                                          QStringLiteral("1"), QStringLiteral("1"), {}}});
    // Listening on port 0 gets a free port. The probe is destroyed when the lambda returns, so
    // nothing listens at that address afterwards.
    const QString closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()) + kUpdateListPath;
    }();
    struct Case
    {
        const char* name;
        HttpAnswer answer;
        QString reason;
        bool serverDown = false;
    };
    // Every case must fail with its reason, and none may be read as an empty list. The two
    // byte-limit cases rely on the 2048-byte limit set below, and "stalled" relies on the 500 ms
    // timeout.
    const Case cases[] = {
        {"server down", {}, QStringLiteral("Seznam aktualizací nelze získat: Stahování"), true},
        {"error status", HttpAnswer{503, "busy", "text/plain"}, QStringLiteral("stavem 503")},
        {"not XML", HttpAnswer{200, "<html><body>Přihlaste se k síti", "text/html"}, QStringLiteral("není platný seznam")},
        {"cut off", HttpAnswer{200, good, "text/xml", good.size() / 2}, QStringLiteral("Seznam aktualizací nelze získat")},
        {"cut off without a length", HttpAnswer{200, good.left(good.size() / 2), "text/xml", -1, {}, false, true},
         QStringLiteral("není platný seznam")},
        {"entity bomb", HttpAnswer{200, bomb, "text/xml"}, QStringLiteral("DOCTYPE")},
        {"over the limit", HttpAnswer{200, QByteArray(3000, ' ') + good, "text/xml"}, QStringLiteral("povolených 2048 bajtů")},
        {"endless", HttpAnswer{200, "<reply>", "text/xml", -1, {}, false, false, 1}, QStringLiteral("povolených 2048 bajtů")},
        {"stalled", HttpAnswer{200, good, "text/xml", 10, {}, true}, QStringLiteral("neposlal žádná data")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(QStringLiteral("/live/updater0905.asp"), c.answer);
        // Cleared so the check below sees only this case's package requests.
        server.requests.clear();
        const QStringList before = Installation();
        auto wizard = NewSQLObject<TKobWizardLive>();
        // The limits are set before Setup, which runs the fetch and the finish at once.
        wizard->transferLimits.maxListBytes = 2048;
        wizard->transferLimits.timeoutMs = 500;
        QStringList arguments = Arguments({QStringLiteral("install")});
        if (c.serverDown)
            arguments[2] = closedPort;
        wizard->Setup(*global, arguments);
        EXPECT_FALSE(wizard->InstallResult());
        EXPECT_FALSE(wizard->Live02()->Loaded());
        EXPECT_TRUE(wizard->Live02()->FetchError().contains(c.reason)) << wizard->Live02()->FetchError().toStdString();
        const QString log = wizard->LogLines().join(u'\n');
        // The log gives the same text as FetchError after the fixed prefix, so both say the same
        // reason.
        EXPECT_TRUE(log.contains(QStringLiteral("Aktualizace neproběhla: ") + wizard->Live02()->FetchError())) << log.toStdString();
        EXPECT_EQ(Installation(), before);
        EXPECT_TRUE(server.RequestsTo(QStringLiteral("/packages/p.zip")).isEmpty());
        // A failed list does not move NextUpdate.
        EXPECT_EQ(global->GetSetting(QStringLiteral("NextUpdate")), QStringLiteral("46000"));
    }

    // The window's page says why there is no list, and the finish fails with it.
    server.Serve(QStringLiteral("/live/updater0905.asp"), HttpAnswer{200, "not xml", "text/plain"});
    TFrmWizardLive window(*global, Arguments({QStringLiteral("-countdown"), QStringLiteral("-run")}));
    // On page 2 the panel for an empty list shows the reason instead of the text meant for no
    // updates.
    window.actNext->trigger();
    auto* offers = dynamic_cast<TFrameLive02*>(window.CurrentPage());
    ASSERT_NE(offers, nullptr);
    EXPECT_FALSE(offers->pNoupdate->isHidden());
    EXPECT_TRUE(offers->pNoupdate->text().startsWith(QStringLiteral("Odpověď serveru aktualizací není platný seznam aktualizací")))
        << offers->pNoupdate->text().toStdString();
    EXPECT_FALSE(offers->pNoupdate->text().contains(QStringLiteral("Nejsou k dospozici")));
    // The countdown does not start after a list that could not be read, unlike after an empty one.
    EXPECT_FALSE(window.Timer.isActive()) << "no countdown runs on over a list that could not be read";
    // Going on to the finish anyway: it fails, so the button does not become Close.
    window.actNext->trigger();
    window.actFinish->trigger();
    EXPECT_NE(window.NextButtonAction(), window.actClose) << "the finish failed";
}

// A package whose address redirects to another server is not fetched from there: nothing is
// installed and no receipt is sent.
TEST_F(LiveFixture, APackageRedirectedToAnotherServerIsRefused)
{
    TestHttpServer elsewhere;
    const QByteArray zip = ZipBytes(root.path(), {{QStringLiteral("_Program Files/beacon"), "foreign client"}});
    elsewhere.Serve(QStringLiteral("/p.zip"), zip);
    // The package address answers 302 with a Location on the second loopback server.
    server.Serve(QStringLiteral("/packages/p.zip"),
                 HttpAnswer{302, {}, "text/plain", -1, elsewhere.Url(QStringLiteral("/p.zip")).toLatin1()});
    ServeList({{QStringLiteral("Opravy"), PackageUrl(QStringLiteral("p.zip")), QStringLiteral("8"), QStringLiteral("1"),
                QStringLiteral("1"), {}}});
    const QStringList before = Installation();
    auto wizard = NewSQLObject<TKobWizardLive>();
    wizard->Setup(*global, Arguments({QStringLiteral("install")}));
    EXPECT_FALSE(wizard->InstallResult());
    EXPECT_TRUE(wizard->LogLines().join(u'\n').contains(QStringLiteral("přesměroval na jiný server")))
        << wizard->LogLines().join(u'\n').toStdString();
    // The redirect is not followed, so the other server sees no request at all.
    EXPECT_TRUE(elsewhere.requests.isEmpty());
    EXPECT_EQ(Installation(), before);
    EXPECT_TRUE(Receipts().isEmpty());
}

// Esc while a download hangs cancels it and the rest of the finish; the window stays until the
// finish has ended and then closes, with nothing installed and no receipt.
TEST_F(LiveFixture, EscDuringAStalledDownloadCancelsTheFinishAndWaitsForIt)
{
    const QByteArray zip = ZipBytes(root.path(), {{QStringLiteral("_Program Files/beacon"), "new client"}});
    server.Serve(QStringLiteral("/packages/a.zip"), zip);
    // b.zip is served with the stall flag; a.zip and c.zip are whole.
    server.Serve(QStringLiteral("/packages/b.zip"), HttpAnswer{200, zip, "application/zip", 100, {}, true});
    server.Serve(QStringLiteral("/packages/c.zip"), zip);
    ServeList({{QStringLiteral("A"), PackageUrl(QStringLiteral("a.zip")), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), {}},
               {QStringLiteral("B"), PackageUrl(QStringLiteral("b.zip")), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"), {}},
               {QStringLiteral("C"), PackageUrl(QStringLiteral("c.zip")), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("1"), {}}});
    const QStringList before = Installation();
    TFrmWizardLive window(*global, Arguments({QStringLiteral("-countdown"), QStringLiteral("-run")}));
    // A 10-minute timeout, so only the Esc can end the hanging download.
    window.LiveWizard().transferLimits.timeoutMs = 600000;
    bool visibleAfterEsc = false;
    bool busyAfterEsc = false;
    // Esc once the download of b.zip hangs, from inside the finish.
    std::function<void()> escWhenStalled = [&] {
        // Polls every 20 ms until the download of b.zip has been requested, then sends Esc 200 ms
        // later. The timers fire because the finish keeps the event loop running while it
        // downloads.
        if (server.RequestsTo(QStringLiteral("/packages/b.zip")).isEmpty()) {
            QTimer::singleShot(20, &window, escWhenStalled);
            return;
        }
        QTimer::singleShot(200, &window, [&] {
            QTest::keyClick(window.HostWindow(), Qt::Key_Escape);
            // Both are read right after the Esc: the window must still be shown and busy while the
            // finish ends.
            visibleAfterEsc = window.HostWindow()->isVisible();
            busyAfterEsc = window.Busy();
        });
    };
    // Queued so that these steps run inside the modal loop started by ExecModal below.
    QTimer::singleShot(0, &window, [&] {
        window.actNext->trigger();
        window.actNext->trigger();
        ASSERT_NE(dynamic_cast<TFrameFinish02*>(window.CurrentPage()), nullptr);
        escWhenStalled();
        window.actFinish->trigger();
    });
    // The cancelled finish closes the window with Cancel.
    EXPECT_EQ(ExecModal(window), TModalResult::Cancel);
    EXPECT_TRUE(visibleAfterEsc) << "the window waits for the finish";
    EXPECT_TRUE(busyAfterEsc);
    const QString log = window.LiveWizard().LogLines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("přerušeno"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Aktualizace byla zrušena"))) << log.toStdString();
    // After the cancel no further package is requested.
    EXPECT_TRUE(server.RequestsTo(QStringLiteral("/packages/c.zip")).isEmpty()) << "nothing more is fetched";
    // The window keeps its placement in the settings file as it closes; nothing else changed.
    QStringList after = Installation();
    // Entries starting with "program/beacon.ini|" are dropped, since the window saves its
    // placement there as it closes.
    after.removeIf([](const QString& entry) { return entry.startsWith(QStringLiteral("program/beacon.ini|")); });
    EXPECT_EQ(after, before) << "a.zip came whole but is not installed";
    EXPECT_TRUE(Receipts().isEmpty());
    // The pattern "*.zip*" also matches partial downloads, and none is left in the staging folder.
    EXPECT_TRUE(QDir(user + QStringLiteral("tmp")).entryList({QStringLiteral("*.zip*")}, QDir::Files).isEmpty());
}

} // namespace
} // namespace beacon
