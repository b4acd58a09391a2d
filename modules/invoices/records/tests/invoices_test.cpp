// Invoices on embedded Firebird: the price rules of a line, the VAT totals of the documents' own
// examples and of today's rates, the date and symbol rules under a fixed clock, the checks before a
// save, the numbering of issued invoices across years and past 999, the lines read back, and two
// clients saving issued invoices at once on the loopback server.
#include "invoicesfixture.h"

#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/numberseries.h"

#include "base/formatsettings.h"
#include "calendar/engine/clock.h"
#include "db/connectiontypes.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "testing/dbtestutil.h"
#include "qstringprint.h"
#include "testing/schemadatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

using namespace beacon;
using namespace beacon::invoicetest;

namespace {

// Tests invoice records on embedded Firebird through InvoicesFixture helpers, such as NewInvoice,
// AddLine, Number, Text, SetNumber, Committed and Exec. Most tests build invoices in memory and
// check the derived prices, VAT totals, dates and symbols after each typed value. The numbering,
// register and payment tests save through SaveInBracket or Save and read back the committed rows
// (parval syspar 700 holds the number, fakreg the register of issued numbers, cispor the series).
// A FixedClock under ClockScope pins "today" where dates matter. The last test runs two threads,
// each with its own connection to a loopback server, saving invoices at the same time.
class InvoiceTest : public InvoicesFixture
{
protected:
    // An invoice of the kind for the customer with the typed number (an empty one is drawn when
    // an issued invoice is saved) and one line of 100 crowns, saved in a bracket.
    TQDMevifakItem& SavedInvoice(int customer, int kind, const QString& number)
    {
        auto& invoice = NewInvoice();
        SetNumber(invoice, QStringLiteral("odbeid"), customer);
        SetNumber(invoice, QStringLiteral("drufak"), kind);
        // The number is always written, even when empty. An empty number on an issued invoice
        // leaves the drawing of a number to the save.
        invoice.ParamByName(QStringLiteral("cisfak"))->SetText(number);
        AddLine(invoice, QStringLiteral("práce"), {{"prodph", 21}, {"cendph", 100}});
        invoice.EndEdit();
        SaveInBracket(*m_model, invoice);
        return invoice;
    }
};

// D keeps the date tables below short.
QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

} // namespace

// Each case starts a new invoice and types the pairs in the order listed, then reads the line's
// net, VAT and gross. 3 × 33.333 = 99.999 gives a net of 100 at haléř precision. Gross 1000 at 21
// %: 1000 / 1.21 = 826.45, so the net is 826 whole crowns and the VAT is the remaining 174. Gross
// 0.50 gives a net of 0 and VAT of 0.50. Net 105.5 at 9 % gives VAT 9.495 and a gross of 114.995,
// which rounds to 115.0.
TEST_F(InvoiceTest, LinePriceRules)
{
    struct Case
    {
        const char* what;
        bool usesVat;
        // Typed pairs are applied one after the other, so both order and repetition matter. The
        // 121 followed by 121.2 case relies on this, and so does the rate typed after the net.
        std::initializer_list<Typed> typed;
        double net, vat, gross;
    };
    const Case cases[] = {
        {"3 x 33.333 at 19 %: the net to the haléř", true, {{"prodph", 19}, {"mnozst", 3}, {"cenjed", 33.333}}, 100, 19, 119},
        {"3 x 33.30 keeps its haléře", true, {{"prodph", 21}, {"mnozst", 3}, {"cenjed", 33.30}}, 99.9, 20.979, 120.88},
        {"1 x 0.01", true, {{"prodph", 21}, {"mnozst", 1}, {"cenjed", 0.01}}, 0.01, 0.0021, 0.01},
        {"9 % of net 105, VAT not rounded", true, {{"prodph", 9}, {"cenbez", 105}}, 105, 9.45, 114.45},
        {"gross 121 typed at 21 %", true, {{"prodph", 21}, {"cendph", 121}}, 100, 21, 121},
        // A typed gross stays, its net is whole crowns and its VAT the rest: the line adds up.
        {"gross 121.2 stays, net 100", true, {{"prodph", 21}, {"cendph", 121}, {"cendph", 121.2}}, 100, 21.2, 121.2},
        {"gross 1000 typed at 21 %", true, {{"prodph", 21}, {"cendph", 1000}}, 826, 174, 1000},
        {"gross 0.50 typed at 21 %", true, {{"prodph", 21}, {"cendph", 0.5}}, 0, 0.5, 0.5},
        {"gross 10.50 typed at 0 %", true, {{"prodph", 0}, {"cendph", 10.5}}, 10.5, 0, 10.5},
        {"a credit line typed as gross", true, {{"prodph", 21}, {"cendph", -1000}}, -826, -174, -1000},
        {"a rate typed after the net", true, {{"cenbez", 1000}, {"prodph", 12}}, 1000, 120, 1120},
        {"without VAT breakdown the price is gross", false, {{"mnozst", 2}, {"cenjed", 10.25}}, 20.5, 0, 20.5},
        {"a net with haléře stays", true, {{"prodph", 9}, {"cenbez", 105.5}}, 105.5, 9.495, 115.0},
        {"quantity 0", true, {{"prodph", 21}, {"cenjed", 50}, {"mnozst", 0}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto& invoice = NewInvoice(c.usesVat);
        auto& line = AddLine(invoice, QStringLiteral("služba"), c.typed);
        EXPECT_DOUBLE_EQ(Number(line, QStringLiteral("cenbez")), c.net) << c.what;
        // VAT such as 0.0021 or 20.979 is kept unrounded on the line, so it is compared to within
        // 1e-12 rather than for exact equality.
        EXPECT_NEAR(Number(line, QStringLiteral("hoddph")), c.vat, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ(Number(line, QStringLiteral("cendph")), c.gross) << c.what;
        // A price that was typed is never refused.
        if (c.gross != 0) {
            // The quantity-0 case has a gross of 0 and is not validated. Every other typed price
            // must pass.
            EXPECT_NO_THROW(line.Validate()) << c.what;
        }
    }
}

// A Line with net 0 is typed as a gross price. The expected columns are compared exactly, except
// dphzao, and in these cases only 19 % lines fill dphz19 and dphd19. Worked example, 9 % of 105:
// VAT 9.45 is stored as 9.5, the total is 114.5, and dphzao holds the 0.05 difference. Three
// rates: net 1000 + 500 + 200 = 1700, VAT 210 + 60 + 0 = 270, total 1970. Gross 1000 at 21 % plus
// 500 at 12 %: net 826 + 446 = 1272, VAT 174 + 54 = 228.
TEST_F(InvoiceTest, VatTotalsOfTheInvoice)
{
    struct Line
    {
        double rate, net, gross; // net 0: the gross is typed
    };
    struct Case
    {
        const char* what;
        bool usesVat;
        std::vector<Line> lines;
        double cenbez, cencel, celdph, dphzao, dphz19, dphd19;
    };
    const Case cases[] = {
        {"three lines without breakdown", false, {{0, 0, 100}, {0, 0, 50.3}, {0, 0, 0.1}}, 0, 150.5, 150.5, 0.1, 0, 0},
        {"19 % of 1000", true, {{19, 1000, 0}}, 1000, 1190, 190, 0, 1000, 190},
        {"9 % of 105 rounds up to half a crown", true, {{9, 105, 0}}, 105, 114.5, 9.5, 0.05, 0, 0},
        {"21 % gross 121 counts its VAT", true, {{21, 0, 121}}, 100, 121, 21, 0, 0, 0},
        {"12 % of 100", true, {{12, 100, 0}}, 100, 112, 12, 0, 0, 0},
        {"three rates", true, {{21, 1000, 0}, {12, 500, 0}, {0, 200, 0}}, 1700, 1970, 270, 0, 0, 0},
        // Typed as gross prices, the amount to pay is what was typed.
        {"gross 1000 at 21 %", true, {{21, 0, 1000}}, 826, 1000, 174, 0, 0, 0},
        {"gross 0.50 at 21 %", true, {{21, 0, 0.5}}, 0, 0.5, 0.5, 0, 0, 0},
        {"gross 1000 at 21 % and 500 at 12 %", true, {{21, 0, 1000}, {12, 0, 500}}, 1272, 1500, 228, 0, 0, 0},
        {"hundredths sum exactly", true, {{0, 0.1, 0}, {0, 0.2, 0}}, 0.3, 0.3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto& invoice = NewInvoice(c.usesVat);
        for (const Line& l : c.lines) {
            if (l.net != 0)
                AddLine(invoice, QStringLiteral("x"), {{"prodph", l.rate}, {"cenbez", l.net}});
            else
                AddLine(invoice, QStringLiteral("x"), {{"prodph", l.rate}, {"cendph", l.gross}});
        }
        // EXPECT_EQ on doubles requires exact totals. In the last case 0.1 + 0.2 must come out as
        // exactly 0.3, not as the sum in binary floating point.
        EXPECT_EQ(Number(invoice, QStringLiteral("cenbez")), c.cenbez) << c.what;
        EXPECT_EQ(Number(invoice, QStringLiteral("cencel")), c.cencel) << c.what;
        EXPECT_EQ(Number(invoice, QStringLiteral("celdph")), c.celdph) << c.what;
        EXPECT_DOUBLE_EQ(Number(invoice, QStringLiteral("dphzao")), c.dphzao) << c.what;
        EXPECT_EQ(Number(invoice, QStringLiteral("dphz19")), c.dphz19) << c.what;
        EXPECT_EQ(Number(invoice, QStringLiteral("dphd19")), c.dphd19) << c.what;
    }

    // Switching the breakdown off and on recounts.
    auto& invoice = NewInvoice(true);
    AddLine(invoice, QStringLiteral("x"), {{"prodph", 9}, {"cenbez", 105}});
    // With usedph off, the same line's gross 114.45 becomes a total of 114.5 and the net total
    // becomes 0. Turning usedph on again must recount the net to 105.
    SetNumber(invoice, QStringLiteral("usedph"), 0);
    EXPECT_EQ(Number(invoice, QStringLiteral("cencel")), 114.5); // the gross 114.45 to half crowns
    EXPECT_EQ(Number(invoice, QStringLiteral("cenbez")), 0);
    SetNumber(invoice, QStringLiteral("usedph"), 1);
    EXPECT_EQ(Number(invoice, QStringLiteral("cenbez")), 105);
    // A removed line leaves the totals.
    invoice.RemoveLine(*invoice.GetLines().GetLine(0));
    // Removing the only line brings the total back to 0, so the totals are recounted on removal as
    // well.
    EXPECT_EQ(Number(invoice, QStringLiteral("cencel")), 0);
}

TEST_F(InvoiceTest, DatesAndSymbolsFollowTheirRules)
{
    // 8 March 2024 at 15:30 is a Friday. The due date of 22 March, fourteen days later, is also a
    // Friday and stays as it is.
    FixedClock friday(WallTime::FromDate(D(2024, 3, 8), 15, 30)); // a Friday afternoon
    ClockScope clock(&friday);
    auto& invoice = NewInvoice();
    EXPECT_EQ(invoice.DateParam(QStringLiteral("datadd")), D(2024, 3, 8));
    EXPECT_EQ(invoice.DateParam(QStringLiteral("danpln")), D(2024, 3, 8));
    EXPECT_EQ(invoice.DateParam(QStringLiteral("datvys")), D(2024, 3, 8));
    // The default due date is 8 + 14 = 22 March.
    EXPECT_EQ(invoice.DateParam(QStringLiteral("datspl")), D(2024, 3, 22));
    EXPECT_EQ(Text(invoice, QStringLiteral("konsym")), QStringLiteral("0308"));
    EXPECT_EQ(Number(invoice, QStringLiteral("usride")), 7);
    EXPECT_TRUE(invoice.IsIssued());

    struct Step
    {
        const char* parameter;
        QDate typed;
        QDate supply, issue, due;
    };
    // Supply on Saturday 9 March moves the issue date with it. 9 + 14 = 23 March falls on a
    // Saturday, so the due date is Monday the 25th. A due date typed for Sunday 7 April becomes
    // Monday 8 April. After the issue date is changed to 12 March, the due date is counted again
    // from the supply date of 9 March, giving 25 March.
    const Step steps[] = {
        {"danpln", D(2024, 3, 9), D(2024, 3, 9), D(2024, 3, 9), D(2024, 3, 25)}, // due on a Saturday -> Monday
        {"datspl", D(2024, 4, 7), D(2024, 3, 9), D(2024, 3, 9), D(2024, 4, 8)},  // a Sunday -> Monday
        {"datspl", D(2024, 4, 10), D(2024, 3, 9), D(2024, 3, 9), D(2024, 4, 10)},
        {"datvys", D(2024, 3, 12), D(2024, 3, 9), D(2024, 3, 12), D(2024, 3, 25)}, // from the supply
    };
    for (const Step& s : steps) {
        // Typed with a time of day: the rules keep the date only.
        Value(invoice, QString::fromLatin1(s.parameter))
            .SetAsDateTime(FormatSettings::FromQDateTime(QDateTime(s.typed, QTime(10, 0))));
        EXPECT_EQ(invoice.DateParam(QStringLiteral("danpln")), s.supply) << s.parameter;
        EXPECT_EQ(invoice.DateParam(QStringLiteral("datvys")), s.issue) << s.parameter;
        EXPECT_EQ(invoice.DateParam(QStringLiteral("datspl")), s.due) << s.parameter;
        // The stored value equals the due date at midnight, so the 10:00 typed with each date is
        // dropped.
        EXPECT_EQ(Value(invoice, QStringLiteral("datspl")).GetAsDateTime(), FormatSettings::FromQDate(s.due));
    }

    // The variable symbol is the digits of the invoice number in order, with every other character
    // dropped. "2024/0815-b" gives 20240815, and an empty number gives an empty symbol.
    const std::pair<QString, QString> symbols[] = {
        {"F2009-007", "2009007"}, {"F2009-1005", "20091005"}, {"2024/0815-b", "20240815"}, {"", ""}};
    for (const auto& [number, symbol] : symbols) {
        invoice.ParamByName(QStringLiteral("cisfak"))->SetText(number);
        EXPECT_EQ(Text(invoice, QStringLiteral("varsym")), symbol) << number.toStdString();
    }
}

TEST_F(InvoiceTest, ChecksBeforeSaving)
{
    auto& invoice = NewInvoice();
    // Fails the test when Validate passes, and otherwise compares the exact message. This pins the
    // order in which missing items are reported.
    auto expectAbort = [](TSQLItemObject& record, const char* message) {
        try {
            record.Validate();
            ADD_FAILURE() << "no message, expected " << message;
        } catch (const AbortError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    };
    // A missing customer is reported before a missing line. A line is first asked for its name and
    // then for a gross price.
    expectAbort(invoice, "Nebyl vybrán zákazník");
    SetNumber(invoice, QStringLiteral("odbeid"), SavedOrganisation(QStringLiteral("Odběratel s.r.o.")));
    expectAbort(invoice, "Není zadána žádná položka");

    auto& line = NewIn<TQDMfakpolItem>(invoice.GetLines());
    expectAbort(line, "zadejte název položky");
    line.ParamByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Práce"));
    expectAbort(line, "zadejte alespoň celkovou cenu s DPH");
    SetNumber(line, QStringLiteral("cendph"), 10);
    EXPECT_NO_THROW(line.Validate());
    line.EndEdit();
    // The invoice validates only after its one line has a name and a gross price and its edit has
    // been ended.
    EXPECT_NO_THROW(invoice.Validate());
}

// The save lambda types the supply date danpln and saves without a bracket. The series follows the
// supply year: two 2009 invoices get 001 and 002, and the first 2010 invoice restarts at 001.
// Received invoices get no number unless one is typed, and a typed issued number is kept.
TEST_F(InvoiceTest, IssuedInvoicesAreNumberedPerYearKeepingEveryDigit)
{
    const int customer = SavedOrganisation(QStringLiteral("Zákazník"));
    auto save = [&](QDate issued, int kind, const QString& number = QString()) {
        auto& invoice = NewInvoice();
        SetNumber(invoice, QStringLiteral("odbeid"), customer);
        SetNumber(invoice, QStringLiteral("drufak"), kind);
        Value(invoice, QStringLiteral("danpln")).SetAsDate(FormatSettings::FromQDate(issued));
        if (!number.isEmpty())
            invoice.ParamByName(QStringLiteral("cisfak"))->SetText(number);
        AddLine(invoice, QStringLiteral("položka"), {{"prodph", 21}, {"cenbez", 100}});
        invoice.EndEdit();
        invoice.Validate();
        invoice.Save();
        return std::make_pair(Text(invoice, QStringLiteral("cisfak")), Text(invoice, QStringLiteral("varsym")));
    };
    EXPECT_EQ(save(D(2009, 2, 1), Invoice::KindIssued).first, QStringLiteral("F2009-001"));
    EXPECT_EQ(save(D(2009, 5, 1), Invoice::KindIssued).first, QStringLiteral("F2009-002"));
    EXPECT_EQ(save(D(2010, 1, 4), Invoice::KindIssued).first, QStringLiteral("F2010-001"));
    EXPECT_EQ(save(D(2009, 6, 1), Invoice::KindReceived).first, QString()); // received: no number
    EXPECT_EQ(save(D(2009, 6, 1), Invoice::KindReceived, QStringLiteral("DOD/77")).first, QStringLiteral("DOD/77"));
    EXPECT_EQ(save(D(2009, 6, 2), Invoice::KindIssued, QStringLiteral("F2009-500")).first, QStringLiteral("F2009-500"));
    // The 1005th of a year keeps all its digits.
    Exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 3; BEGIN WHILE (i <= 1004) DO BEGIN "
                        "INSERT INTO cispor (ident, typobj, secpor, evirok, poradi) VALUES (GEN_ID(GEN_CISPOR, 1), 50, 0, 2009, :i); "
                        "i = i + 1; END END"));
    // The block inserts series rows 3 to 1004 for 2009 after the 001 and 002 already drawn. The
    // next 2009 draw is then 1005, kept as F2009-1005 with the symbol 20091005.
    EXPECT_EQ(save(D(2009, 12, 1), Invoice::KindIssued), std::make_pair(QStringLiteral("F2009-1005"), QStringLiteral("20091005")));

    // Read back: the lines belong to their invoice, the totals were stored.
    const QStringList rows = Committed(QStringLiteral("SELECT COUNT(*) FROM fakpol WHERE reftyp=50"));
    // Seven invoices were saved with one line each, so seven lines of reference type 50 are
    // committed.
    EXPECT_EQ(rows, QStringList({"7"}));
    auto list = NewSQLObject<TQDMevifakList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM evifak WHERE 1=1 ORDER BY ident"));
    ASSERT_EQ(list->Count(), 7);
    TQDMevifakItem& first = *list->GetInvoice(0);
    EXPECT_EQ(Text(first, QStringLiteral("cisfak")), QStringLiteral("F2009-001"));
    // The first invoice was net 100 at 21 %, so its stored total is 121.
    EXPECT_EQ(Number(first, QStringLiteral("cencel")), 121);
    ASSERT_EQ(first.GetLines().Count(), 1);
    EXPECT_EQ(Text(*first.GetLines().GetLine(0), QStringLiteral("nazpol")), QStringLiteral("položka"));
    EXPECT_EQ(first.GetCustomer().GetName(), QStringLiteral("Zákazník"));
}

// Rates outside the code list are refused, and the message lists the allowed rates. The 12.5 rate
// is shown with a decimal comma.
TEST_F(InvoiceTest, VatRatesComeFromTheirCodeList)
{
    const struct
    {
        double rate;
        const char* refused; // nullptr: accepted
    } cases[] = {
        {0, nullptr},
        {9, nullptr},
        {12, nullptr},
        {19, nullptr},
        {21, nullptr},
        {-21, "Sazba DPH -21 % není v číselníku sazeb DPH (0, 9, 12, 19, 21 %)."},
        {250, "Sazba DPH 250 % není v číselníku sazeb DPH (0, 9, 12, 19, 21 %)."},
        {12.5, "Sazba DPH 12,5 % není v číselníku sazeb DPH (0, 9, 12, 19, 21 %)."},
        {15, "Sazba DPH 15 % není v číselníku sazeb DPH (0, 9, 12, 19, 21 %)."},
    };
    for (const auto& c : cases) {
        auto& invoice = NewInvoice();
        auto& line = AddLine(invoice, QStringLiteral("služba"), {{"prodph", c.rate}, {"cenbez", 100}});
        if (!c.refused) {
            EXPECT_NO_THROW(line.Validate()) << c.rate;
            continue;
        }
        try {
            line.Validate();
            ADD_FAILURE() << "rate " << c.rate << " accepted";
        } catch (const AbortError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.refused));
        }
    }
    // A rate the code list gains is offered at once: the rates are data, not code.
    Exec(QStringLiteral("INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) "
                        "VALUES (GEN_ID(GEN_CISVAL, 1), 704, 15, '15', 45, 0, 0);"));
    // The invoice list held before the insert is dropped. The next invoice then accepts 15 % with
    // no change in code.
    m_invoices.reset();
    auto& invoice = NewInvoice();
    // 15 was refused in the table above; now it validates.
    EXPECT_NO_THROW(AddLine(invoice, QStringLiteral("služba"), {{"prodph", 15}, {"cenbez", 100}}).Validate());
}

// Every invoice is built twice, with the sign applied to the quantity or to the typed gross, and
// all nine stored totals must be exact negatives. For 9 % of 105 the VAT 9.45 appears as 9.5, so
// the credit must give −9.5, mirroring the rounding around zero. The last invoice has a net of 987
// 654 320 and VAT near 2.07·10^8, which tests precision at large amounts.
TEST_F(InvoiceTest, ACreditNoteIsTheExactNegativeOfItsInvoice)
{
    // The same lines with negative quantities (and a gross price typed negative): every stored
    // total is the negative of the invoice's, the half crown of the VAT included.
    struct Typed
    {
        double rate, quantity, price, gross;
    };
    const std::vector<std::vector<Typed>> invoices = {
        {{9, 1, 105, 0}},
        {{21, 3, 33.30, 0}, {12, 1, 0, 500}, {0, 2, 10.25, 0}},
        {{21, 1, 0, 0.5}, {9, 7, 1.15, 0}},
        {{21, 1000, 987654.32, 0}}, // a tax of about 2·10^8
    };
    const QStringList totals = {"cenbez", "cencel", "celdph", "dphzao", "dphz00", "dphz05", "dphz19", "dphd05", "dphd19"};
    for (const auto& lines : invoices) {
        auto& invoice = NewInvoice();
        auto& credit = NewInvoice();
        for (const Typed& t : lines) {
            // The same typed values feed the invoice with sign +1 and the credit note with −1.
            for (const auto& [record, sign] : {std::pair{&invoice, 1.0}, std::pair{&credit, -1.0}}) {
                if (t.gross != 0)
                    AddLine(*record, QStringLiteral("x"), {{"prodph", t.rate}, {"cendph", sign * t.gross}});
                else
                    AddLine(*record, QStringLiteral("x"), {{"prodph", t.rate}, {"mnozst", sign * t.quantity}, {"cenjed", t.price}});
            }
        }
        for (const QString& name : totals)
            EXPECT_EQ(Number(credit, name), -Number(invoice, name)) << name.toStdString() << " of " << Number(invoice, QStringLiteral("cencel"));
        // The invoice's own total must be positive, so the comparison is between a real invoice
        // and its mirror.
        EXPECT_GT(Number(invoice, QStringLiteral("cencel")), 0);
    }
}

TEST_F(InvoiceTest, AFailedSaveRepeatedKeepsOneNumber)
{
    FixedClock clock(WallTime::FromDate(D(2024, 3, 8), 9, 0));
    ClockScope scope(&clock);
    const int customer = SavedOrganisation(QStringLiteral("Odběratel"));
    // The database refuses a line of 666 crowns: the first save of the invoice fails after its
    // number was drawn and its row written.
    Exec(QStringLiteral("CREATE EXCEPTION refused 'refused';"));
    // The trigger refuses only a line value of 666 with reftbl 6 and syspar 737. The invoice row
    // and its number come before it, so the failure happens in the middle of the save.
    Exec(QStringLiteral("CREATE TRIGGER refuse_line FOR parval BEFORE INSERT AS BEGIN "
                        "IF (NEW.reftbl = 6 AND NEW.syspar = 737 AND NEW.valnum = 666) THEN EXCEPTION refused; END;"));
    auto& invoice = NewInvoice();
    SetNumber(invoice, QStringLiteral("odbeid"), customer);
    invoice.ParamByName(QStringLiteral("varsym"))->SetText(QStringLiteral("77"));
    auto& line = AddLine(invoice, QStringLiteral("práce"), {{"prodph", 21}, {"cendph", 666}});
    invoice.EndEdit();
    try {
        SaveInBracket(*m_model, invoice);
        FAIL() << "the refused line was saved";
    } catch (const AbortError& e) {
        // The reason in Czech, never the statement the engine refused.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Fakturu se nepodařilo uložit: databáze zápis odmítla"))) << e.message().toStdString();
        // The message must start with the Czech reason and must not contain the refused statement.
        EXPECT_FALSE(e.message().contains(QStringLiteral("INSERT"), Qt::CaseInsensitive)) << e.message().toStdString();
    }
    // The invoice is as it was before the save: new, without a number, its symbol as typed.
    EXPECT_TRUE(invoice.IsNew());
    EXPECT_EQ(Text(invoice, QStringLiteral("cisfak")), QString());
    EXPECT_EQ(Text(invoice, QStringLiteral("varsym")), QStringLiteral("77"));
    // No series row remains, so the number drawn during the failed save was rolled back with it.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cispor")), 0);

    // Saved again after the line is put right, it draws the number the rollback gave back; the
    // next invoice draws the next one.
    line.BeginEdit();
    // The line stays in the invoice after the failure. Reopening it and changing 666 to 667 is
    // enough for the next save to pass.
    SetNumber(line, QStringLiteral("cendph"), 667);
    line.EndEdit();
    SaveInBracket(*m_model, invoice);
    EXPECT_EQ(Text(invoice, QStringLiteral("cisfak")), QStringLiteral("F2024-001"));
    TQDMevifakItem& next = SavedInvoice(customer, Invoice::KindIssued, QString());
    EXPECT_EQ(Text(next, QStringLiteral("cisfak")), QStringLiteral("F2024-002"));
    // Only the two successful numbers are stored, with no gap left by the failed attempt.
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE reftbl = 5 AND syspar = 700 ORDER BY valstr")),
              QStringList({"F2024-001", "F2024-002"}));
    // The register pairs each invoice's ident with its number. The first invoice owns F2024-001
    // even though its first save failed.
    EXPECT_EQ(Committed(QStringLiteral("SELECT evifak || '|' || cisfak FROM fakreg ORDER BY cisfak")),
              QStringList({QStringLiteral("%1|F2024-001").arg(invoice.Ident()), QStringLiteral("%1|F2024-002").arg(next.Ident())}));
}

// The register fakreg keeps issued numbers unique. Received invoices may share numbers freely,
// with each other and with issued ones.
TEST_F(InvoiceTest, TheDatabaseRefusesASecondIssuedInvoiceWithANumber)
{
    FixedClock clock(WallTime::FromDate(D(2024, 3, 8), 9, 0));
    ClockScope scope(&clock);
    const int customer = SavedOrganisation(QStringLiteral("Odběratel"));
    const auto save = [&](int kind, const QString& number) { return &SavedInvoice(customer, kind, number); };
    // A number typed by hand holds its place in the series: the numbering steps over it.
    TQDMevifakItem* typed = save(Invoice::KindIssued, QStringLiteral("F2024-001"));
    // F2024-001 was typed by hand, so the first drawn number skips it and is 002.
    EXPECT_EQ(Text(*save(Invoice::KindIssued, QString()), QStringLiteral("cisfak")), QStringLiteral("F2024-002"));
    // Suppliers' numbers are theirs: received invoices may share one, also with an issued one.
    save(Invoice::KindReceived, QStringLiteral("F2024-001"));
    save(Invoice::KindReceived, QStringLiteral("F2024-001"));
    try {
        // A second issued invoice typed as F2024-002 is refused with the Czech message that names
        // the number.
        save(Invoice::KindIssued, QStringLiteral("F2024-002"));
        FAIL() << "a second issued invoice took F2024-002";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fakturu se nepodařilo uložit: číslo F2024-002 už má jiná vydaná faktura."));
    }
    // A received invoice turned issued with a taken number is refused as well.
    TQDMevifakItem* received = save(Invoice::KindReceived, QStringLiteral("F2024-002"));
    // A received invoice that already holds F2024-002 is turned into an issued one; its save must
    // be refused.
    received->BeginEdit();
    SetNumber(*received, QStringLiteral("drufak"), Invoice::KindIssued);
    received->EndEdit();
    EXPECT_THROW(SaveInBracket(*m_model, *received), AbortError);
    // Whatever writes the value: the database itself refuses it.
    EXPECT_THROW(Exec(QStringLiteral("UPDATE parval SET valstr = 'F2024-001' WHERE reftbl = 5 AND syspar = 700 "
                                     "AND valstr = 'F2024-002';")),
                 AbortError);
    // A renumbered invoice frees its old number.
    typed->BeginEdit();
    // Changing the typed invoice to F2024-900 releases F2024-001 in the register, and the next
    // issued save takes it.
    typed->ParamByName(QStringLiteral("cisfak"))->SetText(QStringLiteral("F2024-900"));
    typed->EndEdit();
    SaveInBracket(*m_model, *typed);
    save(Invoice::KindIssued, QStringLiteral("F2024-001"));
    // The register ends with 001, 002 and 900 and no other numbers.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cisfak FROM fakreg ORDER BY cisfak")),
              QStringList({"F2024-001", "F2024-002", "F2024-900"}));
}

// Dropping the register's trigger and table recreates a database where issued invoices A and B
// share F2009-001. The invoice numbers script is then run over it.
TEST_F(InvoiceTest, TheNumbersScriptKeepsInvoicesThatAlreadyShareANumber)
{
    const int customer = SavedOrganisation(QStringLiteral("Odběratel"));
    // A database of build 2, whose issued invoices B and A share a number (saved before the
    // register existed), beside a received invoice of the same number.
    Exec(QStringLiteral("DROP TRIGGER parval_fakreg;\nDROP TABLE fakreg;"));
    const auto save = [&](int kind, const QString& number) { return &SavedInvoice(customer, kind, number); };
    TQDMevifakItem* a = save(Invoice::KindIssued, QStringLiteral("F2009-001"));
    TQDMevifakItem* b = save(Invoice::KindIssued, QStringLiteral("F2009-001"));
    TQDMevifakItem* c = save(Invoice::KindIssued, QStringLiteral("F2009-002"));
    save(Invoice::KindReceived, QStringLiteral("F2009-001"));

    // The script, run twice (as after a start killed in its middle), changes no invoice: the first
    // holder of each number is in the register, the later one is left out of it.
    for (int run = 0; run < 2; ++run) {
        // The script is run twice on the same database. Each run must report Applied, so a second
        // run over an already converted database also succeeds.
        const dbtest::ScriptRun again =
            dbtest::RunScriptAgain(*m_model, QStringLiteral(BEACON_INVOICENUMBERS_SCRIPT), ScratchPath() + QStringLiteral("/scripts"));
        EXPECT_EQ(again.result, TKobUpdateResult::Applied) << again.log.join(u'\n').toStdString();
    }
    // The first holder of each number is registered: A for 001 and C for 002. B is left out.
    EXPECT_EQ(Committed(QStringLiteral("SELECT evifak || '|' || cisfak FROM fakreg ORDER BY cisfak")),
              QStringList({QStringLiteral("%1|F2009-001").arg(a->Ident()), QStringLiteral("%1|F2009-002").arg(c->Ident())}));
    // The three F2009-001 values, of A, B and the received invoice, all stay in parval, so the
    // script changed no invoice.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl = 5 AND syspar = 700 AND valstr = 'F2009-001'")), 3);

    // B still saves as long as its number stays; it cannot take another held number, and moves to
    // one of its own.
    b->BeginEdit();
    b->ParamByName(QStringLiteral("konsym"))->SetText(QStringLiteral("0008"));
    b->EndEdit();
    // B saves as long as its number stays unchanged, even though the register holds that number
    // for A.
    EXPECT_NO_THROW(SaveInBracket(*m_model, *b));
    b->BeginEdit();
    b->ParamByName(QStringLiteral("cisfak"))->SetText(QStringLiteral("F2009-002"));
    b->EndEdit();
    // Moving B to C's F2009-002 is refused. Moving it to the free F2009-003 then succeeds.
    EXPECT_THROW(SaveInBracket(*m_model, *b), AbortError);
    b->BeginEdit();
    b->ParamByName(QStringLiteral("cisfak"))->SetText(QStringLiteral("F2009-003"));
    b->EndEdit();
    SaveInBracket(*m_model, *b);
    // And no further invoice shares a number.
    EXPECT_THROW(save(Invoice::KindIssued, QStringLiteral("F2009-001")), AbortError);
    // After the move, the register holds 001, 002 and 003, one each.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cisfak FROM fakreg ORDER BY cisfak")),
              QStringList({"F2009-001", "F2009-002", "F2009-003"}));
}

// A new invoice reports customer ident 0. An unknown ident 4711 reports −1.
TEST_F(InvoiceTest, ACustomerThatCannotBeLoadedIsNotTriedAgain)
{
    auto& invoice = NewInvoice();
    EXPECT_EQ(invoice.GetCustomer().Ident(), 0);
    SetNumber(invoice, QStringLiteral("odbeid"), 4711);
    EXPECT_EQ(invoice.GetCustomer().Ident(), -1);
    // Both calls return the same object, so the failed load is kept instead of being tried on each
    // call.
    EXPECT_EQ(&invoice.GetCustomer(), &invoice.GetCustomer());
    EXPECT_EQ(invoice.GetCustomer().GetName(), QString());
}

TEST_F(InvoiceTest, PaymentsArePrefilledFoundByBoundValuesAndLinked)
{
    FixedClock clock(WallTime::FromDate(D(2024, 3, 8), 9, 0));
    ClockScope scope(&clock);
    auto& invoice = NewInvoice();
    SetNumber(invoice, QStringLiteral("odbeid"), SavedOrganisation(QStringLiteral("Odběratel")));
    SetNumber(invoice, QStringLiteral("uhrada"), CashBook::Bank);
    AddLine(invoice, QStringLiteral("práce"), {{"prodph", 21}, {"cenbez", 1000.5}});
    invoice.EndEdit();
    invoice.Save();
    ASSERT_EQ(Text(invoice, QStringLiteral("cisfak")), QStringLiteral("F2024-001"));
    // Both values are asserted as preconditions for the copied fields below.
    ASSERT_EQ(Number(invoice, QStringLiteral("cencel")), 1211);

    auto documents = NewSQLObject<TQDMpendenList>();
    documents->SetModel(m_model.get());
    struct Variant
    {
        PaymentPrefill variant;
        QDate day;
        double posted, year;
    };
    // FromPayments sets the days to the due date, 8 + 14 = 22 March, and leaves the year at 0.
    // FromWindow uses today, 8 March, and the year 2024. Both variants leave the document posted.
    const Variant variants[] = {{PaymentPrefill::FromPayments, D(2024, 3, 22), CashBook::Posted, 0},
                                {PaymentPrefill::FromWindow, D(2024, 3, 8), CashBook::Posted, 2024}};
    for (const Variant& v : variants) {
        TQDMpendenItem& document = documents->AddDocument();
        document.BeginEdit();
        FillPaymentDocument(document, invoice, v.variant);
        EXPECT_EQ(document.Text(QStringLiteral("cisfak")), QStringLiteral("F2024-001"));
        EXPECT_EQ(document.Text(QStringLiteral("cisdok")), QStringLiteral("F2024-001"));
        EXPECT_EQ(document.Text(QStringLiteral("vssymb")), QStringLiteral("2024001"));
        EXPECT_EQ(document.Text(QStringLiteral("kssymb")), QStringLiteral("0308"));
        EXPECT_EQ(document.Number(QStringLiteral("privyd")), CashBook::Income);
        EXPECT_EQ(document.Number(QStringLiteral("castka")), 1211);
        EXPECT_EQ(document.Number(QStringLiteral("zpupla")), CashBook::Bank);
        EXPECT_EQ(document.Number(QStringLiteral("evifak")), invoice.Ident());
        EXPECT_EQ(document.Date(QStringLiteral("datode")), v.day);
        EXPECT_EQ(document.Date(QStringLiteral("datpri")), v.day);
        EXPECT_EQ(document.Number(QStringLiteral("zaucto")), v.posted);
        EXPECT_EQ(document.Number(QStringLiteral("evirok")), v.year);
        // Each prefilled document is discarded, and the list is emptied afterwards, so neither
        // variant leaves a document behind.
        document.CancelEdit();
    }
    documents->ClearAll();

    // Unlinked documents: one by symbol, one by amount, one linked elsewhere, one matching nothing.
    auto save = [&](const QString& symbol, double amount, int linked) {
        TQDMpendenItem& document = documents->AddDocument();
        document.BeginEdit();
        document.SetValueText(QStringLiteral("vssymb"), symbol);
        document.SetNumber(QStringLiteral("castka"), amount);
        if (linked)
            document.SetNumber(QStringLiteral("evifak"), linked);
        document.EndEdit();
        document.Save();
        return document.Ident();
    };
    // Matches by the variable symbol 2024001, even though its amount of 500 differs.
    const int bySymbol = save(QStringLiteral("2024001"), 500, 0);
    const int byAmount = save(QStringLiteral("999"), 1211, 0);
    // This document has the symbol and the amount but is linked to invoice 4711, so it is excluded
    // from the candidates.
    save(QStringLiteral("2024001"), 1211, 4711);
    // Neither its symbol nor its amount of 1211.01 matches the invoice, so it appears only when
    // that symbol is itself typed below.
    save(QStringLiteral("' OR 1=1 --"), 1211.01, 0);
    // Exactly two candidates are expected, in the order of the symbol match and then the amount
    // match.
    auto candidates = FindPaymentCandidates(invoice);
    ASSERT_EQ(candidates->Count(), 2);
    EXPECT_EQ(candidates->GetItem(0)->Ident(), bySymbol);
    EXPECT_EQ(candidates->GetItem(1)->Ident(), byAmount);
    // A typed symbol is a value, never SQL.
    invoice.ParamByName(QStringLiteral("varsym"))->SetText(QStringLiteral("' OR 1=1 --"));
    // With the invoice's symbol set to the SQL-like text and its total set to 1, only the one
    // document whose symbol is that text matches. The text is therefore compared as a value.
    SetNumber(invoice, QStringLiteral("cencel"), 1);
    EXPECT_EQ(FindPaymentCandidates(invoice)->Count(), 1);

    TQDMpendenItem& chosen = *candidates->GetDocument(1);
    // The document found by amount is linked and saved. DropPayments makes the invoice's payments
    // be read again, so they show the link stored in the database.
    LinkPayment(chosen, invoice);
    chosen.Save();
    invoice.DropPayments();
    ASSERT_EQ(invoice.GetPayments().Count(), 1);
    EXPECT_EQ(invoice.GetPayments().GetItem(0)->Ident(), byAmount);
    EXPECT_EQ(invoice.GetPayments().GetDocument(0)->Text(QStringLiteral("cisfak")), QStringLiteral("F2024-001"));
}

// Each thread opens its own connection and saves 100 issued invoices in its own transactions. A
// latch makes both wait until both are connected. Failures are collected under a mutex and checked
// after the joins.
TEST(InvoiceServer, TwoClientsSavingAtOnceGetDistinctNumbers)
{
    const auto server = fbtest::loopbackServer();
    if (!server)
        GTEST_SKIP() << fbtest::kNoServerReason;
    // The file name includes the process id, so parallel runs do not share a database.
    const QString file = server->dir + QStringLiteral("/invoices-%1.fdb").arg(QCoreApplication::applicationPid());
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(coretest::SchemaTemplate(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    RegisterNativeInterbase();
    const QString database = server->databaseString(file);
    auto connect = [&] { return OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, server->user, server->password); };

    coretest::TestContext context;
    // The main connection is the application context's connection. The clients use their own
    // connections only.
    auto main = connect();
    context.connection = main.get();
    AppContextScope scope(&context);

    constexpr int kEach = 100;
    // The latch expects two arrivals, one from each client.
    std::latch connected(2);
    std::mutex failureLock;
    QStringList failures;
    std::vector<QString> numbers[2];
    // Each client writes only its own numbers[which], so the two vectors need no lock. Only
    // failures is shared between the threads.
    const auto client = [&](int which) {
        try {
            std::unique_ptr<TZelDBModel> connection;
            try {
                connection = connect();
            } catch (...) {
                // If the connection fails, the client still counts down the latch. Without this,
                // the other thread would wait forever in arrive_and_wait.
                connected.count_down();
                throw;
            }
            connected.arrive_and_wait();
            auto invoices = NewSQLObject<TQDMevifakList>();
            invoices->SetModel(connection.get());
            for (int i = 0; i < kEach; ++i) {
                auto* invoice = static_cast<TQDMevifakItem*>(invoices->NewItem());
                invoice->SetModel(connection.get());
                invoice->SetNew(true);
                invoice->InitNew();
                invoice->BeginEdit();
                invoice->SetNumParam(QStringLiteral("odbeid"), 1);
                auto* line = static_cast<TQDMfakpolItem*>(invoice->GetLines().NewItem());
                line->SetModel(connection.get());
                line->SetNew(true);
                line->InitNew();
                line->BeginEdit();
                line->ParamByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("x"));
                line->SetNumParam(QStringLiteral("cendph"), 100 + i);
                line->EndEdit();
                invoice->EndEdit();
                // Each invoice gets its own transaction, so the two clients draw numbers while
                // they commit back and forth.
                connection->BeginWork();
                invoice->Save();
                connection->CommitWork();
                numbers[which].push_back(invoice->TextParam(QStringLiteral("cisfak")));
            }
        } catch (const AbortError& e) {
            const std::lock_guard lock(failureLock);
            failures << e.message();
        } catch (const std::exception& e) {
            const std::lock_guard lock(failureLock);
            failures << QString::fromUtf8(e.what());
        }
    };
    std::thread a(client, 0);
    std::thread b(client, 1);
    a.join();
    b.join();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    std::set<QString> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    // 200 distinct numbers over both threads means no number was drawn twice.
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    // The year comes from the real clock, since this test sets no FixedClock.
    const int year = CalendarNow().ToDateTime().date().year();
    EXPECT_EQ(dbtest::QueryRows(main.get(), QStringLiteral("SELECT COUNT(DISTINCT valstr) FROM parval WHERE reftbl=5 AND syspar=700")),
              QStringList({"200"}));
    // The 200th number of the current year must be among those drawn.
    EXPECT_TRUE(all.count(InvoiceNumber(year, 200)));
    // The main connection is released before its database file is deleted.
    main.reset();
    QFile::remove(file);
}
