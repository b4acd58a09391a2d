// Installations and complaints on an embedded copy of the shipped schema: installation numbers
// from their own series, complaints never numbered, a diary row that takes the order's start and
// needs a worker, the totals of the cash entries by their stored kind, the settlement, the prefill
// of an advance and a settlement, the save that hands the order's ident to rows and entries, and a
// fitter's own entries, the latest first.
#include "modules/orders/records/installations.h"

#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/contacts.h"

#include "orderrecordsfixture.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

// The installation and complaint tests share the fixture's database, its logged-in user and its
// fixed clock; the two lists below are the places where new records are made with NewIn.
class InstallationsTest : public ordertest::OrderRecordsFixture
{
protected:
    // The fixed moment of 1 June 2010 is why a new complaint's platod reads 1.6.2010 and why the
    // installations draw from the 2010 series.
    InstallationsTest() : OrderRecordsFixture(WallTime::FromDate(QDate(2010, 6, 1), 9, 0)) {}

    void SetUp() override
    {
        // The base SetUp runs first because it provides m_model, which both lists are then bound
        // to.
        OrderRecordsFixture::SetUp();
        m_installations.SetModel(m_model.get());
        m_complaints.SetModel(m_model.get());
    }
    // The street and house number set here are what both cash entry prefills show as "Lipová 12".
    TRQMEvizakMontazItem& NewInstallation()
    {
        auto& order = NewIn<TRQMEvizakMontazItem>(m_installations);
        order.SetText(QStringLiteral("adruli"), QStringLiteral("Lipová"));
        order.SetText(QStringLiteral("adrccp"), QStringLiteral("12"));
        return order;
    }
    // The worker goes into evikon as an integer ident and the hours into pochod. The row is ended
    // but not saved, so it reaches the database only with the order's save.
    TRQMEvimonItem& DiaryRow(TRQMEvizakDenikItem& order, int worker, double hours)
    {
        auto& row = NewIn<TRQMEvimonItem>(order.GetDiary());
        row.ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(worker);
        row.ParamByName(QStringLiteral("pochod"))->GetValueField()->SetAsFloat(hours);
        row.EndEdit();
        return row;
    }
    // With advance true the entry is an advance, otherwise a settlement entry; all are dated
    // 1.6.2010. The entry is ended but not saved, and no totals are updated here, so the tests
    // call UpdateTotals themselves.
    void Entry(TRQMEvizakDenikItem& order, bool advance, double amount)
    {
        TRQMpendenItem& entry = NewCashEntry(order, advance, QDate(2010, 6, 1));
        entry.ParamByName(QStringLiteral("castka"))->GetValueField()->SetAsFloat(amount);
        entry.EndEdit();
    }

    TRQMEvizakMontazList m_installations;
    TRQMEvizakReklamaceList m_complaints;
};

TEST_F(InstallationsTest, InstallationsAreNumberedFromTheirOwnSeriesAndComplaintsNever)
{
    // Another series of the year ran before: the installations' numbers do not follow it.
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(m_model.get());
    // Two numbers are drawn from the own-type series of 2010 before any installation is saved, yet
    // the installations still start at Z2010-001, so they count in a series of their own.
    series->NextNumber(2010, 0, Order::OwnType);
    series->NextNumber(2010, 0, Order::OwnType);
    TRQMEvizakMontazItem& first = NewInstallation();
    first.EndEdit();
    SaveInBracket(*m_model, first);
    EXPECT_EQ(first.Text(QStringLiteral("ciszak")), QStringLiteral("Z2010-001"));
    TRQMEvizakMontazItem& second = NewInstallation();
    second.EndEdit();
    SaveInBracket(*m_model, second);
    EXPECT_EQ(second.Text(QStringLiteral("ciszak")), QStringLiteral("Z2010-002"));

    auto& complaint = NewIn<TRQMEvizakReklamaceItem>(m_complaints);
    EXPECT_EQ(complaint.Text(QStringLiteral("platod")), QStringLiteral("1.6.2010"));
    // The fixture logs in user 7, so usride carries that user.
    EXPECT_EQ(IntegerOrZero(complaint, QStringLiteral("usride")), 7) << "prepared as every new record";
    complaint.EndEdit();
    SaveInBracket(*m_model, complaint);
    // Even after a successful save, a complaint's ciszak stays empty.
    EXPECT_EQ(complaint.Text(QStringLiteral("ciszak")), QString());
    // The complaint is stored with typobj 230, while the installations are read back under 220
    // further down.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typobj FROM evizak WHERE ident=%1").arg(complaint.Ident())), QStringList{"230"});
}

TEST_F(InstallationsTest, ADiaryRowTakesTheStartAndNeedsAWorker)
{
    TRQMEvizakMontazItem& order = NewInstallation();
    // The start is typed on the order before the row exists, because the row copies platod only
    // when it is created.
    order.ParamByName(QStringLiteral("platod"))->SetText(QStringLiteral("3.5.2010"));
    auto& row = NewIn<TRQMEvimonItem>(order.GetDiary());
    EXPECT_EQ(row.ParamByName(QStringLiteral("platod"))->GetText(), QStringLiteral("3.5.2010"));
    try {
        // The row has no evikon yet, so Validate refuses it with the missing-worker message.
        row.Validate();
        ADD_FAILURE() << "no error";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nebyl zadán pracovník"));
    }
}

TEST_F(InstallationsTest, TotalsAndSettlementCountTheStoredKinds)
{
    TRQMEvizakMontazItem& order = NewInstallation();
    order.SetNumber(QStringLiteral("sazhod"), 300);
    order.SetNumber(QStringLiteral("sazost"), 200);
    Entry(order, true, 500);
    Entry(order, true, 500);
    Entry(order, false, 3000);
    // Totals are read only after UpdateTotals: celvyd sums the two advances, 500 + 500 = 1000, and
    // celpri takes the one settlement entry of 3000.
    order.UpdateTotals();
    EXPECT_DOUBLE_EQ(order.Number(QStringLiteral("celvyd")), 1000);
    EXPECT_DOUBLE_EQ(order.Number(QStringLiteral("celpri")), 3000);
    DiaryRow(order, 5, 6);
    DiaryRow(order, 6, 4);
    // Hours sum the diary rows, 6 + 4 = 10; labour is those hours times sazhod, 10 × 300 = 3000;
    // materials equal the celpri total of 3000.
    const TSettlement settlement = ComputeSettlement(order);
    EXPECT_DOUBLE_EQ(settlement.hours, 10);
    EXPECT_DOUBLE_EQ(settlement.materials, 3000);
    EXPECT_DOUBLE_EQ(settlement.labour, 3000);
    EXPECT_DOUBLE_EQ(settlement.total, 6200);
}

TEST_F(InstallationsTest, TheAdvanceAndSettlementPrefills)
{
    TRQMEvizakMontazItem& order = NewInstallation();
    // Both prefills are made for the same order and day and are compared pair by pair, so the
    // order of the names matters as well as their values.
    const auto advance = CashEntryPrefill(order, true, QDate(2010, 6, 1));
    const auto settlement = CashEntryPrefill(order, false, QDate(2010, 6, 1));
    ASSERT_EQ(advance.size(), settlement.size());
    // Each row holds the name, then the advance's value, then the settlement's value; an empty
    // third cell means the settlement leaves that field empty.
    const QStringList expected[] = {
        {"poznam", "Vyplacená záloha na montáž: Lipová 12", "Vyúčtování montáže: Lipová 12"},
        {"subjec", "Záloha Lipová 12", ""},
        {"privyd", "2", "1"},
        {"evifir", "1", "1"},
        {"zpupla", "1", "1"},
        {"datode", "1.6.2010", "1.6.2010"},
        {"datpri", "1.6.2010", "1.6.2010"},
        {"zaucto", "1", "1"},
        {"evirok", "2010", "2010"},
        {"typpri", "3", "3"},
    };
    for (size_t i = 0; i < advance.size(); ++i) {
        EXPECT_EQ(advance[i].first, expected[i][0]);
        EXPECT_EQ(advance[i].second, expected[i][1]) << qPrintable(expected[i][0]);
        EXPECT_EQ(settlement[i].second, expected[i][2]) << qPrintable(expected[i][0]);
    }
}

TEST_F(InstallationsTest, SavingANewOrderHandsItsIdentToDiaryRowsAndCashEntries)
{
    TRQMEvizakMontazItem& order = NewInstallation();
    DiaryRow(order, 5, 2);
    Entry(order, true, 400);
    // The only cash entry gets worker 5, the same worker as the diary row.
    order.GetCashEntries().GetParamItem(0)->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(5);
    order.EndEdit();
    SaveInBracket(*m_model, order);
    ASSERT_GT(order.Ident(), 0);
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM evimon WHERE evizak=%1").arg(order.Ident())), QStringList{"1"});
    // The cash entry keeps the order's ident as a numeric parameter: a parval row whose syspar of
    // typobj 40 is named evizak. Exactly one such row proves the new ident reached the entry at
    // the save.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parval p JOIN syspar s ON s.ident=p.syspar "
                                       "WHERE s.typobj=40 AND s.nazpar='evizak' AND p.valnum=%1").arg(order.Ident())),
              QStringList{"1"});

    // Read again, the order finds its rows and entries.
    TRQMEvizakMontazList again;
    again.SetModel(m_model.get());
    again.LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=220"));
    ASSERT_EQ(again.Count(), 1);
    auto& read = static_cast<TRQMEvizakMontazItem&>(*again.GetParamItem(0));
    EXPECT_EQ(read.GetDiary().Count(), 1);
    ASSERT_EQ(read.GetCashEntries().Count(), 1);
    // The totals are recomputed from the entries that were read back, so 400 shows that the
    // advance was stored with its amount and its kind.
    read.UpdateTotals();
    EXPECT_DOUBLE_EQ(read.Number(QStringLiteral("celvyd")), 400);
}

// A fitter's entry of the day with the amount, in its list (not saved).
void FitterEntry(TRQMevikonItem& fitter, const QDate& day, double amount)
{
    // AddDocument puts the entry into the fitter's own cash list. The values are set between
    // BeginEdit and EndEdit, and nothing is saved until the contact itself is.
    TQDMpendenItem& entry = fitter.GetCashEntries().AddDocument();
    entry.BeginEdit();
    entry.SetValueText(QStringLiteral("subjec"), QStringLiteral("Záloha"));
    entry.SetDate(QStringLiteral("datode"), day);
    entry.SetNumber(QStringLiteral("privyd"), Installation::PaidOut);
    entry.SetNumber(QStringLiteral("castka"), amount);
    entry.EndEdit();
}

TEST_F(InstallationsTest, AFitterReadsItsOwnEntriesTheLatestFirst)
{
    TRQMevikonList fitters;
    fitters.SetModel(m_model.get());
    // Each fitter is made with NewIn and is therefore still in its edit; the check runs before any
    // entry is added.
    const auto newFitter = [&](const QString& name) -> TRQMevikonItem& {
        auto& fitter = NewIn<TRQMevikonItem>(fitters);
        fitter.ParamByName(QStringLiteral("jmepri"))->SetText(name);
        EXPECT_EQ(fitter.GetCashEntries().Count(), 0) << "a new contact has none";
        return fitter;
    };
    // Entries made before the contact is stored get its ident with its save.
    TRQMevikonItem& novak = newFitter(QStringLiteral("Novák"));
    // The entries are added out of date order (3.5, 20.5, 10.5), so the sorted result read back
    // later cannot come from insertion order.
    FitterEntry(novak, QDate(2010, 5, 3), 100);
    FitterEntry(novak, QDate(2010, 5, 20), 200);
    FitterEntry(novak, QDate(2010, 5, 10), 300);
    novak.EndEdit();
    // Saving the contact is what hands its new ident to the three entries made before it was
    // stored.
    SaveInBracket(*m_model, novak);
    TRQMevikonItem& dvorak = newFitter(QStringLiteral("Dvořák"));
    FitterEntry(dvorak, QDate(2010, 4, 1), 700);
    dvorak.EndEdit();
    SaveInBracket(*m_model, dvorak);
    ASSERT_GT(novak.Ident(), 0);
    ASSERT_GT(dvorak.Ident(), 0);

    // An installation's advance to Dvořák is his entry too.
    TRQMEvizakMontazItem& order = NewInstallation();
    Entry(order, true, 900);
    // The installation's advance names Dvořák through evikon, so it must turn up among his entries
    // once it is read back.
    order.GetCashEntries().GetParamItem(0)->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(dvorak.Ident());
    order.EndEdit();
    SaveInBracket(*m_model, order);

    TRQMevikonList again;
    again.SetModel(m_model.get());
    // ORDER BY ident fixes the index of each contact in the list; the checks below expect Novák at
    // 0 and Dvořák at 1.
    again.LoadSQL(QStringLiteral("SELECT * FROM evikon WHERE ident IN (%1, %2) ORDER BY ident").arg(novak.Ident()).arg(dvorak.Ident()));
    ASSERT_EQ(again.Count(), 2);
    // Each entry is rendered as its datode and castka texts joined by a space, which makes the
    // order visible in one comparison.
    const auto entries = [](TQDMParametryItem& contact) {
        TRQMpendenList& list = static_cast<TRQMevikonItem&>(contact).GetCashEntries();
        QStringList seen;
        for (int i = 0; i < list.Count(); ++i)
            seen << list.GetDocument(i)->Text(QStringLiteral("datode")) + u' ' + list.GetDocument(i)->Text(QStringLiteral("castka"));
        return seen;
    };
    // Latest first: 20.5, 10.5, 3.5 for Novák; for Dvořák, the installation's 1.6 advance comes
    // before his own 1.4 entry.
    EXPECT_EQ(entries(*again.GetParamItem(0)), (QStringList{"20.5.2010 200", "10.5.2010 300", "3.5.2010 100"}));
    EXPECT_EQ(entries(*again.GetParamItem(1)), (QStringList{"1.6.2010 900", "1.4.2010 700"}));
}

} // namespace
} // namespace beacon
