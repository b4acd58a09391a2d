// Work reports on an embedded copy of the shipped schema: the derived values, the price per link,
// saving links and workers, the filter of the main window and links to records that are gone.
#include "modules/workreports/records/workreports.h"

#include "base/formatsettings.h"
#include "linker/objectlinker.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "testing/embeddeddatabase.h"
#include "testing/testcontext.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Turns a calendar time into the serial value that FormatSettings uses for date-time fields, so
// expected values can go through SetAsDateTime and GetAsDateTime.
double At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return FormatSettings::FromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// Formats to the minute, so seconds never enter a comparison, such as the 59 seconds the start
// test adds to each case.
QString TimeText(double value)
{
    return FormatSettings::ToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The cases test the boundaries: minute 30 stays on the full hour because only minutes above 30
// take the second half, 10:31 gives 10:30, and 23:59 stays on the same day at 23:30; the 59
// seconds added to every case show that seconds are ignored.
TEST(WorkReportRules, StartIsTheBeginningOfTheCurrentHalfHour)
{
    const struct {
        int hour, minute;
        const char* start;
    } cases[] = {
        {0, 0, "00:00"}, {10, 0, "10:00"}, {10, 29, "10:00"}, {10, 30, "10:00"},
        {10, 31, "10:30"}, {10, 45, "10:30"}, {23, 59, "23:30"},
    };
    for (const auto& c : cases) {
        const double start = WorkReportStart(QDateTime(QDate(2024, 3, 5), QTime(c.hour, c.minute, 59)));
        EXPECT_EQ(TimeText(start), QStringLiteral("2024-03-05 ") + QLatin1String(c.start)) << c.hour << ":" << c.minute;
    }
}

// Up to two links bill the whole total; from three links on, the total is divided by one less than
// the count: 3 links give 1000/2 = 500, 4 give 1000/3 and 5 give 250.
TEST(WorkReportRules, PricePerLinkDividesByTheLinksLessOneAboveTwo)
{
    const struct {
        int links;
        double share;
    } cases[] = {{0, 1000}, {1, 1000}, {2, 1000}, {3, 500}, {4, 1000.0 / 3}, {5, 250}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PricePerLink(1000, c.links), c.share) << c.links << " links";
}

class WorkReportTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        RegisterOrganizationClasses();
        // The linker lets link rows build their records by object type; the previous linker is
        // kept so TearDown can restore it.
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        // Users 11 and 12 are paid per unit 1 at 300 and 250, and user 13 per unit 3 at 12; the
        // tests on worker names, rates and units rely on these rows.
        Exec(QStringLiteral(
            "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (11, 'jnovak', 'Jan Novák', 0, 'Montáž', 300, 1);\n"
            "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (12, 'pdvorak', 'Petr Dvořák', 0, 'Servis', 250, 1);\n"
            "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (13, 'kmala', 'Klára Malá', 0, 'Doprava', 12, 3);\n"));
    }
    void TearDown() override
    {
        SetLinker(std::move(m_previousLinker));
        EmbeddedDatabaseTest::TearDown();
    }

    // A stored organisation (any parameter record can carry work reports) with that name.
    int Organisation(const QString& name, const QString& number = QString())
    {
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(name);
        if (!number.isEmpty())
            organisation->ParamByName(QStringLiteral("ciszak"))->SetText(number);
        organisation->EndEdit();
        SaveInBracket(*m_model, *organisation);
        return organisation->Ident();
    }

    std::unique_ptr<TQDMPaymenItem> NewReport()
    {
        // Mirrors NewWorkReport without links: InitNew sets the start to the current half hour,
        // and the report stays in edit so the tests can set fields and add links or workers.
        auto report = NewSQLObject<TQDMPaymenItem>();
        report->SetModel(m_model.get());
        report->InitNew();
        report->SetNew(true);
        report->BeginEdit();
        return report;
    }

    static void Set(TSQLItemObject& item, const char* name, const QString& text)
    {
        // Setting a field by text runs the value through the field's own conversion and then
        // FieldChanged, as typing would.
        item.FieldByName(QLatin1String(name))->SetText(text);
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    std::unique_ptr<TKOBLinker> m_previousLinker;
};

TEST_F(WorkReportTest, QuantityAndPriceGiveTheEndAndTheTotal)
{
    auto report = NewReport();
    // The unit is set first because the report recomputes the end only when the start or the
    // quantity changes; with unit 1 it adds the quantity as hours, so 08:00 plus 2,5 gives 10:30.
    Set(*report, "jedpol", QStringLiteral("1"));
    report->FieldByName(QStringLiteral("platod"))->SetAsDateTime(At(2024, 5, 6, 8, 0));
    Set(*report, "mnopol", QStringLiteral("2,5"));
    EXPECT_EQ(TimeText(report->FieldByName(QStringLiteral("platdo"))->GetAsDateTime()), QStringLiteral("2024-05-06 10:30"));

    // A new start moves the end with it.
    report->FieldByName(QStringLiteral("platod"))->SetAsDateTime(At(2024, 5, 6, 13, 0));
    EXPECT_EQ(TimeText(report->FieldByName(QStringLiteral("platdo"))->GetAsDateTime()), QStringLiteral("2024-05-06 15:30"));

    // Another unit than hours: the end is the start.
    Set(*report, "jedpol", QStringLiteral("2"));
    // Changing the unit alone recomputes nothing; this quantity triggers the end, which for unit 2
    // stays at the start, 13:00.
    Set(*report, "mnopol", QStringLiteral("3"));
    EXPECT_EQ(TimeText(report->FieldByName(QStringLiteral("platdo"))->GetAsDateTime()), QStringLiteral("2024-05-06 13:00"));

    // The unit price triggers the total: 3 × 450 = 1350.
    Set(*report, "jedcen", QStringLiteral("450"));
    EXPECT_DOUBLE_EQ(report->FieldByName(QStringLiteral("celcen"))->GetAsFloat(), 1350);
}

TEST_F(WorkReportTest, NewReportStartsInTheCurrentHalfHour)
{
    const QDateTime before = QDateTime::currentDateTime();
    auto report = NewReport();
    const double start = report->FieldByName(QStringLiteral("platod"))->GetAsDateTime();
    // The clock may pass a half hour between the two readings: either reading's start is right.
    const double expected = WorkReportStart(before);
    const double after = WorkReportStart(QDateTime::currentDateTime());
    EXPECT_TRUE(start == expected || start == after) << TimeText(start).toStdString();
}

TEST_F(WorkReportTest, AReportNeedsALinkAndRefusesTheSameRecordTwice)
{
    auto report = NewReport();
    try {
        // A fresh report has no links, so Validate refuses it with this message.
        report->Validate();
        FAIL() << "a report without a link was accepted";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("nebyla přidána žádná zakázka"));
    }
    report->AddLink(70, 5);
    EXPECT_NO_THROW(report->Validate());
    // The same object type and ident is refused, while the same ident under type 80 counts as a
    // different link.
    EXPECT_THROW(report->AddLink(70, 5), AbortError);
    report->AddLink(80, 5);
    EXPECT_EQ(report->GetLinks().Count(), 2);
}

TEST_F(WorkReportTest, LinksAndWorkersAreSavedWithTheReportAndRemovedOnesDeleted)
{
    const int first = Organisation(QStringLiteral("Alfa s.r.o."));
    const int second = Organisation(QStringLiteral("Beta a.s."));
    const int third = Organisation(QStringLiteral("Gama v.o.s."));
    // The organisations carry object type 70 here; NewWorkReport adds one link for each ident, in
    // the given order.
    auto report = NewWorkReport(*m_model, {first, second, third}, 70);
    Set(*report, "nazpol", QStringLiteral("Montáž"));
    Set(*report, "jedpol", QStringLiteral("1"));
    Set(*report, "mnopol", QStringLiteral("4"));
    Set(*report, "jedcen", QStringLiteral("300"));
    report->AddWorker(11);
    report->AddWorker(12);
    report->EndEdit();
    // The save writes the report row first, then the links and workers in list order, each taking
    // the report's new ident.
    SaveInBracket(*m_model, *report);
    const int ident = report->Ident();
    ASSERT_GT(ident, 0);
    EXPECT_EQ(Committed(QStringLiteral("SELECT typobj, refeid FROM payzak WHERE paymen=%1 ORDER BY ident").arg(ident)),
              (QStringList{QStringLiteral("70|%1").arg(first), QStringLiteral("70|%1").arg(second), QStringLiteral("70|%1").arg(third)}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT usride FROM payusr WHERE paymen=%1 ORDER BY ident").arg(ident)),
              (QStringList{QStringLiteral("11"), QStringLiteral("12")}));

    // Loaded again: the derived texts; three records bill half of the price each.
    TQDMPaymenList list;
    list.SetModel(m_model.get());
    list.LoadSQL(QStringLiteral("SELECT * FROM paymen WHERE ident=%1").arg(ident));
    TQDMPaymenItem& loaded = *list.ItemAt(0);
    EXPECT_EQ(loaded.WorkerNames(), QStringLiteral("Jan Novák, Petr Dvořák"));
    EXPECT_DOUBLE_EQ(loaded.PricePerLink(), 600);
    EXPECT_EQ(loaded.GetLinks().Link(1)->RecordCaption(), QStringLiteral("Beta a.s."));

    // The second link and the first worker removed: their rows go at the save, nothing else.
    loaded.GetLinks().DeleteItem(1);
    loaded.GetWorkers().DeleteItem(0);
    SaveInBracket(*m_model, loaded);
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM payzak WHERE paymen=%1 ORDER BY ident").arg(ident)),
              (QStringList{QString::number(first), QString::number(third)}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT usride FROM payusr WHERE paymen=%1").arg(ident)), QStringList{QStringLiteral("12")});
    // The total stays 4 × 300 = 1200; with two links left the division no longer applies, so the
    // single remaining share is the whole total.
    EXPECT_DOUBLE_EQ(loaded.PricePerLink(), 1200);

    // Deleting the report takes its links and workers along.
    loaded.Delete();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM payzak WHERE paymen=%1").arg(ident)), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM payusr WHERE paymen=%1").arg(ident)), 0);
}

TEST_F(WorkReportTest, LinkedNumbersAreTheRecordsNumbersInLinkOrder)
{
    // Records of any type show their number parameter `ciszak`: give organisations one.
    Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar, hlpint, stdusr) "
                        "VALUES (9901, 70, 'ciszak', 1, 0, 'Číslo', 0, 0);"));
    // The third organisation has the parameter but no value, so its number is an empty text, which
    // is why the expected string ends in ", "; the numbers follow link order and are not sorted.
    const int first = Organisation(QStringLiteral("Alfa"), QStringLiteral("Z2024-002"));
    const int second = Organisation(QStringLiteral("Beta"), QStringLiteral("Z2024-001"));
    const int unnumbered = Organisation(QStringLiteral("Gama"));
    auto report = NewWorkReport(*m_model, {first, second, unnumbered}, 70);
    EXPECT_EQ(report->LinkedNumbers(), QStringLiteral("Z2024-002, Z2024-001, "));
    // Records of a type without numbers show their captions.
    Exec(QStringLiteral("DELETE FROM syspar WHERE ident=9901;"));
    // Without the parameter definition FindParam finds nothing and LinkNumber falls back to the
    // caption; a new report is used so its links load their records afresh.
    auto other = NewWorkReport(*m_model, {first, second}, 70);
    EXPECT_EQ(other->LinkedNumbers(), QStringLiteral("Alfa, Beta"));
}

TEST_F(WorkReportTest, ALinkToARecordThatIsGoneHasAnEmptyCaptionAndIsLoadedOnce)
{
    const int kept = Organisation(QStringLiteral("Alfa"));
    // No organisation has ident 987654, so loading the second link's record fails.
    auto report = NewWorkReport(*m_model, {kept, 987654}, 70);
    TQDMPayzakItem& gone = *report->GetLinks().Link(1);
    // LogStatements starts recording, and the NewStatements call after the first caption empties
    // the log, so only the loop below is checked for new statements.
    LogStatements();
    EXPECT_EQ(gone.RecordCaption(), QString());
    NewStatements();
    // The failure is cached in the link, so each further caption comes back empty without another
    // query.
    for (int paint = 0; paint < 5; ++paint)
        EXPECT_EQ(gone.RecordCaption(), QString());
    EXPECT_TRUE(NewStatements().empty()) << "the missing record was looked for again";
    EXPECT_EQ(report->GetLinks().Link(0)->RecordCaption(), QStringLiteral("Alfa"));
}

TEST_F(WorkReportTest, FilterTakesTheWholeLastDayAndTheWorker)
{
    struct Row {
        int ident;
        double end;
        int worker;
    };
    // The filter compares the end, platdo; the rows set start and end alike, so only these values
    // matter.
    const Row rows[] = {
        {1, At(2024, 4, 30, 23, 59), 11}, // the day before the first
        {2, At(2024, 5, 1, 0, 0), 11},    // the first day's midnight
        {3, At(2024, 5, 31, 23, 0), 11},  // late on the last day
        {4, At(2024, 5, 31, 23, 0), 12},  // the same for another worker
        {5, At(2024, 6, 1, 0, 0), 11},    // the next day
    };
    for (const Row& row : rows) {
        Exec(QStringLiteral("INSERT INTO paymen (ident, nazpol, platod, platdo) VALUES (%1, 'r%1', '%2', '%2');\n"
                            "INSERT INTO payusr (ident, paymen, usride) VALUES (%1, %1, %3);")
                 .arg(row.ident)
                 .arg(FormatSettings::ToQDateTime(row.end).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                 .arg(row.worker));
    }
    const auto idents = [](const TQDMPaymenList& list) {
        QList<int> result;
        for (int i = 0; i < list.Count(); ++i)
            result << list.GetItem(i)->Ident();
        std::sort(result.begin(), result.end());
        return result;
    };
    TQDMPaymenList everyone;
    everyone.SetModel(m_model.get());
    // Worker 0 means no worker filter: row 1 ends the day before, and row 5 ends exactly at the
    // exclusive bound, the midnight of 1 June.
    LoadWorkReports(everyone, 0, QDate(2024, 5, 1), QDate(2024, 5, 31));
    EXPECT_EQ(idents(everyone), (QList<int>{2, 3, 4}));

    TQDMPaymenList one;
    one.SetModel(m_model.get());
    // Worker 11 drops row 4, which belongs to worker 12.
    LoadWorkReports(one, 11, QDate(2024, 5, 1), QDate(2024, 5, 31));
    EXPECT_EQ(idents(one), (QList<int>{2, 3}));
}

TEST_F(WorkReportTest, WorkersOfAWholeListAreReadWithTwoStatements)
{
    // Report 2 has no workers, and report 3 has user 404, for whom no usride row exists.
    Exec(QStringLiteral(
        "INSERT INTO paymen (ident, nazpol) VALUES (1, 'a');\n"
        "INSERT INTO paymen (ident, nazpol) VALUES (2, 'b');\n"
        "INSERT INTO paymen (ident, nazpol) VALUES (3, 'c');\n"
        "INSERT INTO payusr (ident, paymen, usride) VALUES (1, 1, 12);\n"
        "INSERT INTO payusr (ident, paymen, usride) VALUES (2, 1, 11);\n"
        "INSERT INTO payusr (ident, paymen, usride) VALUES (3, 3, 13);\n"
        "INSERT INTO payusr (ident, paymen, usride) VALUES (4, 3, 404);\n"));
    TQDMPaymenList list;
    list.SetModel(m_model.get());
    list.LoadSQL(QStringLiteral("SELECT * FROM paymen ORDER BY ident"));
    LogStatements();
    // One statement reads the payusr rows of all three reports and one reads their users, whatever
    // the number of reports in the list.
    LoadWorkersOfList(list);
    const std::map<QString, int> statements = NewStatements();
    int total = 0;
    for (const auto& [kind, count] : statements)
        total += count;
    EXPECT_EQ(total, 2);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.ItemAt(i)->WorkerNames();
    // Names follow the payusr idents, so user 12 comes before user 11; the unknown user 404 leaves
    // an empty name, and report 2 gives an empty text.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Petr Dvořák, Jan Novák"), QString(), QStringLiteral("Klára Malá, ")}));
    EXPECT_TRUE(NewStatements().empty()) << "the names came from what was read";

    // The workers read so are the report's own: removing one deletes its row at the save.
    list.ItemAt(0)->GetWorkers().DeleteItem(0);
    SaveInBracket(*m_model, *list.ItemAt(0));
    EXPECT_EQ(Committed(QStringLiteral("SELECT usride FROM payusr WHERE paymen=1")), QStringList{QStringLiteral("11")});
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM payusr")), 3);
}

TEST_F(WorkReportTest, WorkersOfOneReportArePaidInOneUnit)
{
    auto report = NewReport();
    report->AddWorker(11);
    report->AddWorker(12);
    // Validating worker 1 adds up the rates of all workers into the unit price: 250 + 300 = 550.
    EXPECT_NO_THROW(report->GetWorkers().Worker(1)->Validate());
    EXPECT_DOUBLE_EQ(report->FieldByName(QStringLiteral("jedcen"))->GetAsFloat(), 550);
    report->AddWorker(13);
    try {
        // User 13 is paid per unit 3 while the others use unit 1, so the check on the third worker
        // refuses the mix.
        report->GetWorkers().Worker(2)->Validate();
        FAIL() << "workers paid in different units were accepted";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("nelze míchat hrušky s jablkama :)"));
    }
}

} // namespace
} // namespace beacon
