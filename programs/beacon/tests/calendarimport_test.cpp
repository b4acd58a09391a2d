// The calendar's iCalendar import walked from the main window on the demo: the calendar window's
// menu item, the file chosen in the open dialog, and a file with one damaged event among good ones:
// the good ones are stored (a series on Mondays at 02:00, the hour the spring change skips on its
// Sunday, and a one-time event with more dates beside its start), the damaged one is named with its
// line in the message at the end, and the series opens anew in its dialog as the file said.
#include "calendar/dialogs/frmicalitm.h"
#include "calendar/ui/calendarwindow.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "programfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QListWidget>

using namespace beacon;
using programtest::ClientOnTheDemo;

namespace {

const QByteArray kDamagedFile = "BEGIN:VCALENDAR\r\n"                                                  // 1
                                "VERSION:2.0\r\n"                                                      // 2
                                "PRODID:-//test//calendar import//CS\r\n"                              // 3
                                "BEGIN:VEVENT\r\n"                                                     // 4
                                "UID:monday@test\r\n"                                                  // 5
                                "SUMMARY:Pondělní údržba\r\n"                                          // 6
                                "DTSTART;TZID=Europe/Prague:20250106T020000\r\n"                       // 7
                                "DTEND;TZID=Europe/Prague:20250106T030000\r\n"                         // 8
                                "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"                                       // 9
                                "END:VEVENT\r\n"                                                       // 10
                                "BEGIN:VEVENT\r\n"                                                     // 11
                                "UID:broken@test\r\n"                                                  // 12
                                "SUMMARY:Chybné datum\r\n"                                             // 13
                                "DTSTART:2025-04-03 10:00\r\n"                                         // 14
                                "END:VEVENT\r\n"                                                       // 15
                                "BEGIN:VEVENT\r\n"                                                     // 16
                                "UID:dates@test\r\n"                                                   // 17
                                "SUMMARY:Školení s dalšími daty\r\n"                                   // 18
                                "DTSTART:20250310T100000\r\n"                                          // 19
                                "DTEND:20250310T110000\r\n"                                            // 20
                                "RDATE:20250317T100000,20250324T100000\r\n"                            // 21
                                "END:VEVENT\r\n"                                                       // 22
                                "END:VCALENDAR\r\n";

TEST_F(ClientOnTheDemo, TheCalendarsMenuImportsTheGoodEventsOfADamagedFileAndNamesTheBadOne)
{
    auto& calendarWindow = path->Child<TFrmCalendar>();
    QListWidget& calendars = calendarWindow.CalendarGrid();
    ASSERT_GT(calendars.count(), 0) << "the demo gives the administrator no calendar";
    path->Do([&] { calendars.setCurrentRow(0); });
    const int calendar = calendars.item(0)->data(Qt::UserRole).toInt();
    ASSERT_GT(calendar, 0);
    const int before = path->Value(QStringLiteral("SELECT COUNT(*) FROM calitm")).toInt();

    const QString file = ScratchPath() + QStringLiteral("/poškozený kalendář.ics");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kDamagedFile);
    }
    ui->fileToOpen = file;
    // The import runs as a spooled job behind the wait window: its end is awaited as the user does.
    QSignalSpy finished(&calendarWindow, &TFrmCalendar::ImportFinished);
    path->Menu({QStringLiteral("Kalendáře"), QStringLiteral("Import iCalendar (*.ics)")});
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000)) << "the import never ended";

    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    ASSERT_EQ(ui->messages.size(), 1) << ui->messages.join(u'\n').toStdString();
    EXPECT_TRUE(ui->messages[0].startsWith(QStringLiteral("Import kalendáře skončil, ale ne vše se importovalo")))
        << ui->messages[0].toStdString();
    EXPECT_TRUE(ui->messages[0].contains(QStringLiteral("Řádek 11: VEVENT \"Chybné datum\" se neimportuje, řádek 14: datum a čas "
                                                        "\"2025-04-03 10:00\" nejsou ve tvaru")))
        << ui->messages[0].toStdString();

    // Stored: the two good events in the chosen calendar, the series as a weekly one on Mondays
    // at 02:00 (not refused for the hour), the one-time event at its start and its two dates (an
    // item each).
    EXPECT_EQ(path->Value(QStringLiteral("SELECT COUNT(*) FROM calitm")).toInt(), before + 4);
    const QStringList items = path->Rows(QStringLiteral("SELECT ident, i_subjec, i_reptyp, CAST(i_platod AS VARCHAR(24)) FROM calitm "
                                                        "WHERE evical=%1 AND i_subjec IN ('Pondělní údržba', 'Chybné datum') "
                                                        "ORDER BY ident")
                                                 .arg(calendar));
    ASSERT_EQ(items.size(), 1) << items.join(u'\n').toStdString();
    const int series = items[0].section(u'|', 0, 0).toInt();
    EXPECT_EQ(items[0].section(u'|', 1), QStringLiteral("Pondělní údržba|3|2025-01-06 02:00:00.0000"));
    const QStringList dated = path->Rows(QStringLiteral("SELECT CAST(p.platod AS VARCHAR(24)) FROM calpol p JOIN calitm i ON "
                                                        "i.ident=p.calitm WHERE i.evical=%1 AND i.i_subjec='Školení s dalšími daty' "
                                                        "ORDER BY p.platod")
                                                 .arg(calendar));
    EXPECT_EQ(dated, (QStringList{QStringLiteral("2025-03-10 10:00:00.0000"), QStringLiteral("2025-03-17 10:00:00.0000"),
                                  QStringLiteral("2025-03-24 10:00:00.0000")}));

    // Opened anew, the series' dialog shows what the file says.
    path->Reopen<TFrmiCalitm>(1010, series, [](TFrmiCalitm& dialog) {
        EXPECT_EQ(dialog.esubjec->text(), QStringLiteral("Pondělní údržba"));
        EXPECT_EQ(dialog.edplatod->text(), QStringLiteral("6.1.2025"));
        EXPECT_EQ(dialog.etplatod->currentText(), QStringLiteral("2:00"));
    });
}

} // namespace
