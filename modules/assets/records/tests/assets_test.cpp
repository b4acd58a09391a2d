// Cards of the register of small assets on an embedded copy of the shipped schema: the dates the
// purchase date gives, the order of the checks, the number from the invoices' series, the dates a
// done revision task moves and the order of the revision print.
#include "modules/assets/records/assets.h"

#include "base/formatsettings.h"
#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/organisations.h"
#include "testing/embeddeddatabase.h"
#include "testing/newrecords.h"
#include "testing/testcontext.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Reads the named parameter's value field. An empty field gives a null QString, and any other
// value gives the date as "yyyy-MM-dd", so expectations compare plain strings.
QString DateText(TQDMParametryItem& card, const char* name)
{
    const TZelField* value = card.ParamByName(QLatin1String(name))->GetValueField();
    return value->IsEmpty() ? QString() : FormatSettings::ToQDate(value->GetAsDateTime()).toString(Qt::ISODate);
}

// Turns a calendar day into the double the value fields store, via FromQDate, the inverse of the
// ToQDate that DateText uses.
double Day(int year, int month, int day)
{
    return FormatSettings::FromQDate(QDate(year, month, day));
}

// Each test runs on the embedded database the base class sets up. The context and scope members
// make the test context the current one for the test's whole run.
class AssetTest : public coretest::EmbeddedDatabaseTest
{
protected:
    // The base SetUp must run first because it creates m_model. Only then can the context and the
    // list share it, so cards from NewCard and organisations from Supplier live on one connection.
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        m_list.SetModel(m_model.get());
    }

    // Defaults to the register's card type. The card is a reference into m_list, so it lives only
    // as long as the fixture's list.
    template <class Item = TQDMevihimItem>
    Item& NewCard()
    {
        return coretest::NewRecordIn<Item>(m_list);
    }

    // Writes the parameter as text. Passing an empty QString clears it, as the check-order test
    // does for "datpor".
    static void Set(TQDMParametryItem& card, const char* name, const QString& text)
    {
        card.ParamByName(QLatin1String(name))->SetText(text);
    }
    // Sets the value field as a date. The card reacts to this, as the first test shows by reading
    // "datzar" and "datrev" after each SetDay.
    static void SetDay(TQDMParametryItem& card, const char* name, double day)
    {
        card.ParamByName(QLatin1String(name))->GetValueField()->SetAsDate(day);
    }

    // Saves an organisation named "Dodavatel s.r.o." and returns its ident. Tests put that ident
    // into "eviorg", and SupplierName reads the same name back.
    int Supplier()
    {
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Dodavatel s.r.o."));
        organisation->EndEdit();
        SaveInBracket(*m_model, *organisation);
        return organisation->Ident();
    }

    // A task that follows a parameter and its occurrence marked done with that end.
    static void MarkRevisionDone(TQDMevihimItem& card, const char* followed, double end)
    {
        // "fldend" names the parameter the task follows, and the occurrence's "platdo" carries its
        // end. These are the only fields this helper gives TaskDateChanged.
        TSQLItemObject task;
        task.GetFields().AddField(QStringLiteral("fldend"), zft_string)->SetText(QLatin1String(followed));
        TSQLItemObject occurrence;
        occurrence.GetFields().AddField(QStringLiteral("platdo"), zft_datetime)->SetAsDateTime(end);
        card.TaskDateChanged(task, occurrence);
    }

    coretest::TestContext m_context;
    // Declared after m_context, so it is built after the context it points to and destroyed before
    // it.
    AppContextScope m_scope{&m_context};
    TQDMevihimList m_list;
};

// A new card starts with today's purchase date and a warranty 730 days later. Each case checks the
// warranty as purchase plus 730 days. For example, 2016-02-29 plus 365 days is 2017-02-28, and 365
// more is 2018-02-28. 2015-03-01 crosses 29 February 2016, so it ends on 2017-02-28. The last
// revision ("datrev") follows the purchase date.
TEST_F(AssetTest, PurchaseDateGivesWarrantyAfter730DaysAndTheLastRevision)
{
    TQDMevihimItem& card = NewCard();
    EXPECT_EQ(DateText(card, "datpor"), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(DateText(card, "datzar"), QDate::currentDate().addDays(730).toString(Qt::ISODate));
    const struct {
        QDate purchase;
        const char* warranty;
    } cases[] = {
        {QDate(2009, 1, 15), "2011-01-15"},
        {QDate(2011, 3, 1), "2013-02-28"}, // across 29 February 2012: 730 days, not two years
        {QDate(2015, 3, 1), "2017-02-28"},
        {QDate(2016, 2, 29), "2018-02-28"},
    };
    for (const auto& c : cases) {
        SetDay(card, "datpor", FormatSettings::FromQDate(c.purchase));
        EXPECT_EQ(DateText(card, "datzar"), QLatin1String(c.warranty)) << c.purchase.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DateText(card, "datrev"), c.purchase.toString(Qt::ISODate));
    }
}

TEST_F(AssetTest, ChecksComeInTheirOrder)
{
    TQDMevihimItem& card = NewCard();
    // Cleared because a new card fills in today's purchase date, and the purchase-date check must
    // be reachable.
    Set(card, "datpor", QString());
    // Validate reports the first failing check as an AbortError. A pass is turned into the
    // "<valid>" marker, so each step compares one string.
    const auto message = [&] {
        try {
            card.Validate();
            return QStringLiteral("<valid>");
        } catch (const AbortError& e) {
            return e.message();
        }
    };
    EXPECT_EQ(message(), QStringLiteral("Nebyl vybrán dodavatel"));
    Set(card, "eviorg", QString::number(Supplier()));
    EXPECT_EQ(message(), QStringLiteral("Nebyl zadán datum nákupu"));
    SetDay(card, "datpor", Day(2009, 1, 15));
    EXPECT_EQ(message(), QStringLiteral("Nebyl zadán název výrobku"));
    Set(card, "nazvyr", QStringLiteral("Vrtačka"));
    EXPECT_EQ(message(), QStringLiteral("<valid>"));
    // The caption is "DHIM: " followed by the product name.
    EXPECT_EQ(card.GetCaption(), QStringLiteral("DHIM: Vrtačka"));
    EXPECT_EQ(card.SupplierName(), QStringLiteral("Dodavatel s.r.o."));
}

TEST_F(AssetTest, NumberComesFromTheIssuedInvoicesSeries)
{
    // Three draws from the series of type 50, section 0, year 2009 leave it at 3. The card saved
    // below then draws the fourth number, padded to three digits.
    for (int invoice = 0; invoice < 3; ++invoice) {
        auto series = NewSQLObject<TQDMcisporItem>();
        series->SetModel(m_model.get());
        series->NextNumber(2009, 0, 50);
    }
    TQDMevihimItem& card = NewCard();
    Set(card, "eviorg", QString::number(Supplier()));
    SetDay(card, "datpor", Day(2009, 6, 1));
    Set(card, "nazvyr", QStringLiteral("Vrtačka"));
    card.EndEdit();
    SaveInBracket(*m_model, card);
    EXPECT_EQ(card.ParamByName(QStringLiteral("ciskar"))->GetText(), QStringLiteral("DHIM-2009-004"));

    // A typed number is kept and draws nothing.
    TQDMevihimItem& typed = NewCard();
    Set(typed, "ciskar", QStringLiteral("INV-7"));
    typed.EndEdit();
    SaveInBracket(*m_model, typed);
    EXPECT_EQ(typed.ParamByName(QStringLiteral("ciskar"))->GetText(), QStringLiteral("INV-7"));
    // Four rows: the three draws above plus the first card's. The typed number added none.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cispor WHERE typobj=50")), 4);
}

TEST_F(AssetTest, NumbersKeepEveryDigit)
{
    // A series already at 70000 for 2010 gives 70001, which is wider than the three-digit padding
    // and still kept whole.
    Exec(QStringLiteral("INSERT INTO cispor (ident, typobj, secpor, evirok, poradi) VALUES (1, 50, 0, 2010, 70000);"));
    TQDMevihimItem& card = NewCard();
    SetDay(card, "datpor", Day(2010, 2, 1));
    card.EndEdit();
    SaveInBracket(*m_model, card);
    EXPECT_EQ(card.ParamByName(QStringLiteral("ciskar"))->GetText(), QStringLiteral("DHIM-2010-70001"));
}

TEST_F(AssetTest, AFailedSaveGivesItsNumberBack)
{
    TQDMevihimItem& card = NewCard();
    SetDay(card, "datpor", Day(2011, 3, 1));
    // A product name longer than its column: the values' write fails after the number was drawn.
    Set(card, "nazvyr", QString(300, u'x'));
    card.EndEdit();
    // The save throws after the number was drawn. The number is cleared on the card, and the
    // series row is gone too (no row in cispor).
    EXPECT_THROW(SaveInBracket(*m_model, card), AbortError);
    EXPECT_EQ(card.ParamByName(QStringLiteral("ciskar"))->GetText(), QString()) << "the number went with the rollback";
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cispor")), 0);

    Set(card, "nazvyr", QStringLiteral("Vrtačka"));
    // After the failed save, the next save draws the first number of 2011 again.
    SaveInBracket(*m_model, card);
    EXPECT_EQ(card.ParamByName(QStringLiteral("ciskar"))->GetText(), QStringLiteral("DHIM-2011-001"));
}

TEST_F(AssetTest, DoneRevisionMovesTheLastRevisionAndTheInvoicingDate)
{
    TQDMevihimItem& card = NewCard();
    // An end of noon on 11 June gives "datkon" 10 June and "datrev" 9 June; the half day does not
    // move either date.
    MarkRevisionDone(card, "datkon", Day(2024, 6, 11) + 0.5);
    EXPECT_EQ(DateText(card, "datkon"), QStringLiteral("2024-06-10"));
    EXPECT_EQ(DateText(card, "datrev"), QStringLiteral("2024-06-09"));

    TQDMRevihimList revisions;
    revisions.SetModel(m_model.get());
    auto* revision = static_cast<TQDMRevihimItem*>(revisions.NewItem());
    revision->SetModel(m_model.get());
    revision->SetNew(true);
    revision->InitNew();
    // On a revision record the same end gives "datrev" 9 June and "datfak" 10 June.
    MarkRevisionDone(*revision, "datkon", Day(2024, 6, 11));
    EXPECT_EQ(DateText(*revision, "datrev"), QStringLiteral("2024-06-09"));
    EXPECT_EQ(DateText(*revision, "datfak"), QStringLiteral("2024-06-10"));

    // A task of another date leaves both alone.
    const QString before = DateText(*revision, "datfak");
    MarkRevisionDone(*revision, "datzar", Day(2030, 1, 1));
    EXPECT_EQ(DateText(*revision, "datfak"), before);
}

TEST_F(AssetTest, RevisionPrintSortsByNextRevisionAndOnlyWhenItIsDefined)
{
    const double days[] = {Day(2024, 9, 1), Day(2024, 3, 1), Day(2024, 6, 1)};
    for (double day : days) {
        TQDMevihimItem& card = NewCard();
        SetDay(card, "datkon", day);
        card.EndEdit();
    }
    // Three cards with "datkon" in September, March and June come back in ascending order.
    ASSERT_TRUE(SortByNextRevision(m_list));
    QStringList order;
    for (int i = 0; i < m_list.Count(); ++i)
        order << DateText(*m_list.Card(i), "datkon");
    EXPECT_EQ(order, (QStringList{"2024-03-01", "2024-06-01", "2024-09-01"}));

    // Without the definition nothing is sorted (and nothing reads past the parameters).
    Exec(QStringLiteral("DELETE FROM syspar WHERE typobj=100 AND nazpar='datkon';"));
    // After the definition is deleted, a fresh list holds one card. The count assertion makes sure
    // the false result is not just an empty list.
    TQDMevihimList other;
    other.SetModel(m_model.get());
    TSQLItemObject* card = other.NewItem();
    card->SetModel(m_model.get());
    card->SetNew(true);
    card->InitNew();
    card->BeginEdit();
    card->EndEdit();
    ASSERT_EQ(other.Count(), 1);
    EXPECT_FALSE(SortByNextRevision(other));
    // A list with no model and no cards also gives false.
    TQDMevihimList empty;
    EXPECT_FALSE(SortByNextRevision(empty));
}

} // namespace
} // namespace beacon
