// The calendar window's exchange commands on embedded Firebird, every file dialog and question
// answered by the scripted services with paths in a scratch folder: a calendar with a repeating and
// a one-time item exported and imported into another calendar through each file form and both
// conversions (the same occurrences come back), a feed from a loopback server, an import refused before anything is asked in a
// calendar the user may only read, damaged or cancelled files that leave the calendar empty, and a
// file with one damaged event that imports the others and says which it left out.
#include "calendar/ui/tests/calendaruifixture.h"

#include "calendar/exchange/tests/loopbackserver.h"
#include "shell/jobs/waitwindow.h"

#include "dayplanner.h"
#include "testfiles.h"
#include "testing/failures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>

#include <gtest/gtest.h>

namespace beacon::caltest {
namespace {

// Calendar 3 is a second calendar of user 7 (group 1000); user 7 may read calendar 2 (group 2000)
// but not create in it.
const char* kMore = R"(
INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95001, 59, 1000, 'Petrovy', 1000);
INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95002, 59, 2000, 'Janiny', 2000);
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (3, 1000, 7, 1000, 4);
INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 2000, 7, 1, 0, 0, 0);
)";

constexpr int kSource = 1;
constexpr int kReadOnly = 2;
constexpr int kTarget = 3;

using Action = void (TFrmCalendar::*)();

class CalendarExchangeActions : public CalendarUiFixture
{
protected:
    void SetUp() override
    {
        CalendarUiFixture::SetUp();
        if (!m_model)
            return;
        m_model->ExecScriptText(QString::fromUtf8(kMore));
    }

    // Chooses the calendar in the window's calendar list, as a click does.
    void Choose(int ident)
    {
        QListWidget& grid = m_window->CalendarGrid();
        for (int row = 0; row < grid.count(); ++row)
            if (grid.item(row)->data(Qt::UserRole).toInt() == ident) {
                grid.setCurrentRow(row);
                return;
            }
        FAIL() << "calendar " << ident << " is not in the window";
    }

    // Runs the command as the window's action does, and an import's job to its end; the message of
    // a failure (raised by the command, or shown when its job ended), empty when none.
    QString Run(Action action)
    {
        const int errorsBefore = m_errors.count;
        const QString message = coretest::MessageOf([&] { ((*m_window).*action)(); });
        // An import's job ends by closing its wait window, on the worker's time when it runs there.
        QElapsedTimer waited;
        waited.start();
        while (WaitWindow() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Settle();
        return message.isEmpty() ? ErrorSince(errorsBefore) : message;
    }

    // The calendar's occurrences between 13 May and 10 June 2024 after expanding it over those
    // days: "subject|from|to" by start.
    QStringList OccurrencesOf(int calendar)
    {
        auto expanded = Calendar(calendar, At(2024, 5, 13), At(2024, 6, 10));
        expanded->GetEvents().FillAll();
        expanded.reset();
        QStringList rows;
        for (const QString& row : Committed(QStringLiteral(
                 "SELECT i.i_subjec AS s, CAST(p.platod AS VARCHAR(24)) AS f, CAST(p.platdo AS VARCHAR(24)) AS t FROM calpol p "
                 "JOIN calitm i ON i.ident=p.calitm WHERE p.evical=%1 AND p.platod>='2024-05-13' AND p.platod<'2024-06-10' "
                 "ORDER BY p.platod, i.i_subjec").arg(calendar))) {
            QStringList parts = row.split(u'|');
            parts[1] = parts[1].left(16);
            parts[2] = parts[2].left(16);
            rows << parts.join(u'|');
        }
        return rows;
    }

    int ItemsIn(int calendar) const { return Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE evical=%1").arg(calendar)); }
    int OccurrencesIn(int calendar) const { return Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=%1").arg(calendar)); }

    // Calendar 1: a weekly item on Mondays and Wednesdays until 10 June, with characters the file
    // forms escape, and a one-time item.
    void FillSource()
    {
        auto calendar = Calendar(kSource, At(2024, 5, 13), At(2024, 6, 10));
        NewItem(*calendar, QString::fromUtf8("Porada – sklad <A> & \"dvůr\" za 5 €"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 30),
                RepeatKind::Weekly, 1, RepeatBits::Monday | RepeatBits::Wednesday, At(2024, 6, 10));
        NewItem(*calendar, QStringLiteral("Oběd s klientem"), At(2024, 5, 16, 12, 0), At(2024, 5, 16, 13, 0));
    }

    QString File(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir = testfiles::ScratchDir(QStringLiteral("calexchangeui"));
};

// The export writes what the import reads; the conversions sit between the two.
struct RoundTrip
{
    const char* name;
    Action exportAction;
    const char* exported;
    Action convert; // none: the exported file is imported as it is
    const char* converted;
    Action importAction;
};

TEST_F(CalendarExchangeActions, ExportedCalendarsImportIntoAnotherWithTheSameOccurrences)
{
    if (!m_model)
        GTEST_SKIP();
    FillSource();
    const QStringList original = OccurrencesOf(kSource);
    // Mondays and Wednesdays from 13 May to 5 June (8) and the lunch.
    ASSERT_EQ(original.size(), 9) << original.join(u'\n').toStdString();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    const int shownBefore = window.WeekView().items().size();
    ASSERT_EQ(shownBefore, 3);

    const RoundTrip cases[] = {
        {"iCalendar", &TFrmCalendar::actExportIcsExecute, "k.ics", nullptr, nullptr, &TFrmCalendar::actImportIcsExecute},
        {"iCalendar as XML", &TFrmCalendar::actExportIcalXmlExecute, "k.xml", nullptr, nullptr, &TFrmCalendar::actImportIcalXmlExecute},
        {"own XML", &TFrmCalendar::actExportOwnXmlExecute, "vlastni.xml", nullptr, nullptr, &TFrmCalendar::actImportOwnXmlExecute},
        {"iCalendar converted to XML", &TFrmCalendar::actExportIcsExecute, "p.ics", &TFrmCalendar::actConvertIcsToXmlExecute,
         "p.xml", &TFrmCalendar::actImportIcalXmlExecute},
        {"XML converted to iCalendar", &TFrmCalendar::actExportIcalXmlExecute, "q.xml", &TFrmCalendar::actConvertXmlToIcsExecute,
         "q.ics", &TFrmCalendar::actImportIcsExecute},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        m_model->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE evical=%1").arg(kTarget)});
        m_model->ExecSQL({QStringLiteral("DELETE FROM calitm WHERE evical=%1").arg(kTarget)});
        m_ui->fileDialogs.clear();

        Choose(kSource);
        m_ui->fileToSave = File(QString::fromUtf8(c.exported));
        ASSERT_EQ(Run(c.exportAction), QString());
        ASSERT_TRUE(QFile::exists(m_ui->fileToSave));
        ASSERT_EQ(m_ui->fileDialogs.size(), 1u);
        EXPECT_EQ(m_ui->fileDialogs.back().first, QStringLiteral("save"));
        // The save dialog proposes the calendar's name and asks before replacing a file.
        EXPECT_TRUE(m_ui->fileDialogs.back().second.confirmOverwrite);
        EXPECT_TRUE(m_ui->fileDialogs.back().second.fileName.endsWith(QFileInfo(m_ui->fileToSave).suffix()));

        QString imported = m_ui->fileToSave;
        if (c.convert) {
            m_ui->fileToOpen = imported;
            m_ui->fileToSave = File(QString::fromUtf8(c.converted));
            ASSERT_EQ(Run(c.convert), QString());
            // The converted file is proposed beside the source with the other suffix.
            EXPECT_EQ(m_ui->fileDialogs.back().second.fileName, m_ui->fileToSave);
            imported = m_ui->fileToSave;
            ASSERT_TRUE(QFile::exists(imported));
        }

        Choose(kTarget);
        m_ui->fileToOpen = imported;
        ASSERT_EQ(Run(c.importAction), QString());
        EXPECT_EQ(m_ui->messages, QStringList());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(ItemsIn(kTarget), 2);
        EXPECT_EQ(OccurrencesOf(kTarget), original);
        // The window shows the imported items at once: each of the week's three twice.
        EXPECT_EQ(window.WeekView().items().size(), 2 * shownBefore);
        // Nothing of the source changed.
        EXPECT_EQ(OccurrencesOf(kSource), original);
    }
}

TEST_F(CalendarExchangeActions, ACalendarTheUserMayOnlyReadRefusesEveryImportBeforeAnythingIsAsked)
{
    if (!m_model)
        GTEST_SKIP();
    FillSource();
    OpenWindow(CalendarPage::Week);
    // A good file is at hand: the refusal does not depend on what the user would choose.
    Choose(kSource);
    m_ui->fileToSave = File(QStringLiteral("dobry.ics"));
    ASSERT_EQ(Run(&TFrmCalendar::actExportIcsExecute), QString());
    m_ui->fileToOpen = m_ui->fileToSave;
    m_ui->fileDialogs.clear();

    Choose(kReadOnly);
    const std::pair<const char*, Action> imports[] = {
        {"iCalendar", &TFrmCalendar::actImportIcsExecute},
        {"iCalendar as XML", &TFrmCalendar::actImportIcalXmlExecute},
        {"own XML", &TFrmCalendar::actImportOwnXmlExecute},
        {"feed", &TFrmCalendar::actImportFeedExecute},
    };
    for (const auto& [name, action] : imports) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run(action), QString::fromUtf8("Do tohoto kalendáře nemáte právo vkládat položky."));
    }
    EXPECT_TRUE(m_ui->fileDialogs.empty());
    EXPECT_EQ(m_ui->inputPrompts, QStringList());
    EXPECT_EQ(ItemsIn(kReadOnly), 0);
    EXPECT_EQ(OccurrencesIn(kReadOnly), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Exporting what one may read stays open.
    m_ui->fileToSave = File(QStringLiteral("cizi.ics"));
    EXPECT_EQ(Run(&TFrmCalendar::actExportIcsExecute), QString());
    EXPECT_TRUE(QFile::exists(m_ui->fileToSave));
}

// A file the import refuses leaves the calendar as it was. An own-XML file is all or nothing: the
// events before the one refused go too. An iCalendar file stores its valid events and names each
// component it left out. Both with the import's job at once and on the spooler's worker, where it
// stores on a connection of its own.
TEST_F(CalendarExchangeActions, DamagedRefusedOrCancelledFilesLeaveTheCalendarEmpty)
{
    if (!m_model)
        GTEST_SKIP();
    FillSource();
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    const int shown = window.WeekView().items().size();
    const QByteArray good = "BEGIN:VEVENT\r\nSUMMARY:Jedna\r\nDTSTART:20240513T100000\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nSUMMARY:Dvě\r\nDTSTART:20240514T100000\r\nEND:VEVENT\r\n";
    const QByteArray goodOwn = "<Appointment><subjec>Dobrá</subjec><platod>14.5.2024 10:00</platod>"
                               "<platdo>14.5.2024 11:00</platdo></Appointment>";
    struct Damaged
    {
        const char* name;
        const char* file;
        QByteArray bytes; // nothing: the file is not there
        Action action;
        const char* message; // how the message begins
        int stored;          // the file's events the calendar keeps
    };
    const Damaged cases[] = {
        {"iCalendar cut off", "useknuty.ics", "BEGIN:VCALENDAR\r\n" + good.left(60), &TFrmCalendar::actImportIcsExecute,
         "Import kalendáře skončil, ale ne vše se importovalo", 0},
        {"iCalendar: a good event before a damaged one (the good one kept)", "druha.ics",
         "BEGIN:VCALENDAR\r\n" + good.left(good.indexOf("BEGIN:VEVENT", 1)) +
             "BEGIN:VEVENT\r\nSUMMARY:Chybná\r\nDTSTART:2024-05-14\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         &TFrmCalendar::actImportIcsExecute, "Import kalendáře skončil, ale ne vše se importovalo", 1},
        {"an empty file", "prazdny.ics", "", &TFrmCalendar::actImportIcsExecute, "", 0},
        {"binary bytes", "binarni.ics", QByteArray("\x00\xff\xfe\x01\x02" "BEGIN:VCALENDAR\x00", 21), &TFrmCalendar::actImportIcsExecute, "", 0},
        {"no such file", "neni.ics", QByteArray(), &TFrmCalendar::actImportIcsExecute, "Soubor ", 0},
        {"XML cut off", "useknuty.xml", "<oBeacon><Appointments>" + goodOwn + "<Appointment><subjec>Chyb",
         &TFrmCalendar::actImportOwnXmlExecute, "", 0},
        {"own XML: a good event before an end before the start (all or nothing)", "konec.xml",
         "<oBeacon><Appointments>" + goodOwn +
             "<Appointment><subjec>Chybná</subjec><platod>31.1.2024 10:00</platod><platdo>31.1.2024 9:00</platdo></Appointment>"
             "</Appointments></oBeacon>",
         &TFrmCalendar::actImportOwnXmlExecute, "Událost č. 2: termín do je před termínem od", 0},
    };
    Choose(kTarget);
    for (const char* threaded : {"false", "true"}) {
        m_context.settings["threaded"] = QString::fromLatin1(threaded);
        for (const Damaged& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threaded == std::string("true") ? " (on the worker)" : " (at once)"));
            const QString path = File(QString::fromUtf8(c.file));
            if (!c.bytes.isNull()) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(c.bytes);
            }
            m_ui->fileToOpen = path;
            const int itemsBefore = ItemsIn(kTarget);
            const int occurrencesBefore = OccurrencesIn(kTarget);
            const qsizetype shownBefore = window.WeekView().items().size();
            // A failure's message, or what the import says it left out.
            m_ui->messages.clear();
            const QString failure = Run(c.action);
            const QString message = failure.isEmpty() ? m_ui->messages.join(u'\n') : failure;
            EXPECT_FALSE(message.isEmpty());
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
            EXPECT_EQ(ItemsIn(kTarget), itemsBefore + c.stored) << m_context.log.join(u'\n').toStdString();
            m_context.log.clear();
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            if (c.stored == 0) {
                EXPECT_EQ(OccurrencesIn(kTarget), occurrencesBefore);
                EXPECT_EQ(window.WeekView().items().size(), shownBefore);
            } else {
                EXPECT_GT(window.WeekView().items().size(), shownBefore);
            }
        }
    }
    m_context.settings.erase("threaded");
    // The good event of the damaged iCalendar file, once in each mode; nothing of the rest.
    const int kept = ItemsIn(kTarget);
    EXPECT_EQ(kept, 2);
    EXPECT_GT(window.WeekView().items().size(), shown);

    // The own XML chosen for the iCalendar tree import has no events of that tree: nothing stored.
    {
        QFile file(File(QStringLiteral("zamena.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<oBeacon><Appointments>" + goodOwn + "</Appointments></oBeacon>");
    }
    m_ui->fileToOpen = File(QStringLiteral("zamena.xml"));
    EXPECT_EQ(Run(&TFrmCalendar::actImportIcalXmlExecute), QString());
    EXPECT_EQ(ItemsIn(kTarget), kept);

    // A cancelled dialog does nothing and says nothing.
    m_ui->messages.clear();
    m_ui->fileToOpen.clear();
    for (Action action : {&TFrmCalendar::actImportIcsExecute, &TFrmCalendar::actImportIcalXmlExecute, &TFrmCalendar::actImportOwnXmlExecute,
                          &TFrmCalendar::actConvertIcsToXmlExecute, &TFrmCalendar::actConvertXmlToIcsExecute})
        EXPECT_EQ(Run(action), QString());
    m_ui->fileToSave.clear();
    EXPECT_EQ(Run(&TFrmCalendar::actExportIcsExecute), QString());
    EXPECT_EQ(ItemsIn(kTarget), kept);
    EXPECT_EQ(m_ui->messages, QStringList());

    // A conversion of a damaged file writes no target.
    const QString damaged = File(QStringLiteral("zla.ics"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\n" + good + "BEGIN:VEVENT\r\nSUMMARY:Tři\r\nDTSTART:2024-06-03\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    m_ui->fileToOpen = damaged;
    m_ui->fileToSave = File(QStringLiteral("zla-prevod.xml"));
    EXPECT_TRUE(Run(&TFrmCalendar::actConvertIcsToXmlExecute).startsWith(QString::fromUtf8("Chybný soubor iCalendar")));
    EXPECT_FALSE(QFile::exists(m_ui->fileToSave));

    // After all that the good part imports.
    QFile file(File(QStringLiteral("dobra.ics")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\n" + good + "END:VCALENDAR\r\n");
    file.close();
    m_ui->fileToOpen = file.fileName();
    EXPECT_EQ(Run(&TFrmCalendar::actImportIcsExecute), QString());
    EXPECT_EQ(ItemsIn(kTarget), kept + 2);

    // Imported, the damaged file stores its two good events and says which it left out and why.
    m_ui->messages.clear();
    m_ui->fileToOpen = damaged;
    EXPECT_EQ(Run(&TFrmCalendar::actImportIcsExecute), QString());
    EXPECT_EQ(ItemsIn(kTarget), kept + 4);
    ASSERT_EQ(m_ui->messages.size(), 1);
    EXPECT_TRUE(m_ui->messages[0].contains(QString::fromUtf8("Řádek 11: VEVENT \"Tři\" se neimportuje, řádek 13: datum a čas "
                                                              "\"2024-06-03\" nejsou ve tvaru")))
        << m_ui->messages[0].toStdString();
}

TEST_F(CalendarExchangeActions, AFeedImportsIntoTheChosenCalendarAndAFailingOneStoresNothing)
{
    if (!m_model)
        GTEST_SKIP();
    // The feed is read in an event loop of this thread, which serves the server as well.
    LoopbackServer server;
    server.Serve(QStringLiteral("/feed"), "<feed><entry><title>Jedna</title><link type=\"text/html\" href=\"/e1\"/></entry></feed>");
    server.Serve(QStringLiteral("/e1"), "<entry><dates><value>20240515T100000/20240515T113000</value></dates>"
                                        "<summary><html>Výstava</html></summary></entry>");
    server.Serve(QStringLiteral("/damaged"), "<feed><entry><link type=\"text/html\" href=\"/e1\"/></entry>"
                                             "<entry><link type=\"text/html\" href=\"/e2\"/></entry></feed>");
    server.Serve(QStringLiteral("/e2"), "<entry><dates><value>2024-05-16/2024-05-17</value></dates><summary><html>Špatně</html></summary></entry>");
    TFrmCalendar& window = OpenWindow(CalendarPage::Week);
    Choose(kTarget);

    // The user cancels the address, then gives one whose second entry is damaged: nothing stored.
    m_ui->inputs.push_back(std::nullopt);
    EXPECT_EQ(Run(&TFrmCalendar::actImportFeedExecute), QString());
    m_ui->inputs.push_back(server.Url(QStringLiteral("/damaged")));
    EXPECT_FALSE(Run(&TFrmCalendar::actImportFeedExecute).isEmpty());
    EXPECT_EQ(ItemsIn(kTarget), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The good feed; the next time the last address is offered.
    m_ui->inputs.push_back(server.Url(QStringLiteral("/feed")));
    EXPECT_EQ(Run(&TFrmCalendar::actImportFeedExecute), QString());
    EXPECT_EQ(ItemsIn(kTarget), 1);
    EXPECT_EQ(window.WeekView().items().size(), 1);
    m_ui->inputs.push_back(std::nullopt);
    Run(&TFrmCalendar::actImportFeedExecute);
    EXPECT_TRUE(m_ui->inputPrompts.back().endsWith(u'|' + server.Url(QStringLiteral("/feed")))) << m_ui->inputPrompts.back().toStdString();
}

} // namespace
} // namespace beacon::caltest
