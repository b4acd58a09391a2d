// The cash book's documents on real Firebird: the rules that follow parameter changes, the
// numbers of posted expenses, the balances of bank and cash, and transfers between them.
#include "cashbookfixture.h"

#include "modules/invoices/records/numberseries.h"

using namespace beacon;
using namespace beacon::cashtest;

namespace {

// Tests the cash book's documents against a real Firebird database through the fixture's shared
// list m_list and model m_model. Each test adds documents to the list and edits them between
// BeginEdit and EndEdit. Some tests read the changed values straight from the item. Others save
// through SaveInBracket and then read back through the database: Stored or Documents, or
// BankBalanceBefore and CashBalanceBefore, which take the model. The transfer tests also check
// that a refused or failed transfer leaves neither rows nor list entries. kDay is the fixed day
// used where only a valid date matters.
const QDate kDay(2009, 2, 3);

// The fixture has the same name as the namespace beacon::CashBook. Inside a TEST_F body, an
// unqualified CashBook finds this class through its injected class name. That is why the tests
// spell the enum values as beacon::CashBook::Posted and so on, or bring them in with a
// using-directive.
class CashBook : public CashBookFixture
{
protected:
    // An invoice number the look-up can find: a value of the invoices' `cisfak` for record ident.
    void StoreInvoiceNumber(int ident, const QString& number)
    {
        // Finds the definition of the `cisfak` parameter for object type 50. A negative result is
        // taken as missing, and the definition is then created under the fixed ident 9135, so
        // later calls find it and do not insert it again.
        int definition = Scalar(QStringLiteral("SELECT ident FROM syspar WHERE typobj = 50 AND nazpar = 'cisfak'"));
        if (definition < 0) {
            definition = 9135;
            Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) "
                                "VALUES (9135, 50, 'cisfak', 1, 0, 'Číslo faktury');"));
        }
        // Stores the number as the valstr of a parval row for reftbl 5 and the given record.
        // Apostrophes are doubled because the value is spliced into the statement text, so
        // "O'Brien 7" is stored as that literal text.
        Exec(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 5, %1, %2, '%3');")
                 .arg(ident)
                 .arg(definition)
                 .arg(QString(number).replace(QLatin1Char('\''), QStringLiteral("''"))));
    }
};

} // namespace

// A document that was just added, and never edited, must already carry today's date in its three
// date fields and be marked Posted.
TEST_F(CashBook, NewDocumentIsPostedAndBookedToday)
{
    TQDMpendenItem& document = m_list->AddDocument();
    const QDate today = FormatSettings::ToQDate(FormatSettings::Today());
    EXPECT_EQ(document.Date(QStringLiteral("datadd")), today);
    EXPECT_EQ(document.Date(QStringLiteral("datode")), today);
    EXPECT_EQ(document.Date(QStringLiteral("datpri")), today);
    EXPECT_EQ(document.Code(QStringLiteral("zaucto")), beacon::CashBook::Posted);
}

TEST_F(CashBook, RulesFollowTheChangedParameter)
{
    TQDMpendenItem& document = m_list->AddDocument();
    document.BeginEdit();
    // The date booked follows the date sent, also back to empty.
    document.SetDate(QStringLiteral("datode"), kDay);
    // Setting datode copies it into datpri. Clearing datode with an invalid QDate clears datpri
    // too, rather than leaving the old day there.
    EXPECT_EQ(document.Date(QStringLiteral("datpri")), kDay);
    document.SetDate(QStringLiteral("datode"), QDate());
    EXPECT_FALSE(document.Date(QStringLiteral("datpri")).isValid());
    // Choosing the year posts the document.
    document.SetNumber(QStringLiteral("zaucto"), beacon::CashBook::NotPosted);
    // The document is first forced to NotPosted, so the switch back to Posted can only come from
    // setting the year evirok.
    document.SetNumber(QStringLiteral("evirok"), 2009);
    EXPECT_EQ(document.Code(QStringLiteral("zaucto")), beacon::CashBook::Posted);
}

// Invoices 32 and 33 share F2009-002, so that number is ambiguous and must link nothing. The "' OR
// 1=1 --" case would match every invoice if it became part of the query text; expecting no link
// shows it is compared as a value.
TEST_F(CashBook, InvoiceNumberFindsExactlyOneInvoice)
{
    StoreInvoiceNumber(31, QStringLiteral("F2009-001"));
    StoreInvoiceNumber(32, QStringLiteral("F2009-002"));
    StoreInvoiceNumber(33, QStringLiteral("F2009-002"));
    StoreInvoiceNumber(34, QStringLiteral("O'Brien 7"));
    const struct
    {
        const char* typed;
        const char* invoice;
    } cases[] = {
        {"F2009-001", "31"},
        {"F2009-002", ""}, // two invoices have it
        {"F2009-999", ""},
        {"O'Brien 7", "34"}, // an apostrophe is text, not SQL
        {"' OR 1=1 --", ""},
        {"", ""},
    };
    TQDMpendenItem& document = m_list->AddDocument();
    document.BeginEdit();
    for (const auto& c : cases) {
        // Before each case, the link is set to 99 and the number to "x". The typed value is then
        // always a real change, and an empty result proves that the earlier link was cleared
        // rather than left in place.
        document.SetNumber(QStringLiteral("evifak"), 99); // a previous link
        document.ParamByName(QStringLiteral("cisfak"))->SetText(QStringLiteral("x"));
        document.ParamByName(QStringLiteral("cisfak"))->SetText(QString::fromUtf8(c.typed));
        // The link is read as text, so "" stands for no linked invoice, and otherwise for the
        // invoice's ident.
        EXPECT_EQ(document.ParamByName(QStringLiteral("evifak"))->GetValueField()->GetText(), QString::fromUtf8(c.invoice))
            << c.typed;
    }
}

// The organisation is saved with account 19-2000145399 and bank code 800. Choosing it through
// evifir must copy both into the document's own uctcis and uctban.
TEST_F(CashBook, OrganisationBringsItsAccount)
{
    TQDMeviorgItem* firm = &SavedOrganisation(QStringLiteral("Dodavatel s.r.o."), QStringLiteral("19-2000145399"), 800);

    TQDMpendenItem& document = m_list->AddDocument();
    document.BeginEdit();
    document.SetNumber(QStringLiteral("evifir"), firm->Ident());
    EXPECT_EQ(document.Text(QStringLiteral("uctcis")), QStringLiteral("19-2000145399"));
    EXPECT_EQ(document.Code(QStringLiteral("uctban")), 800);
    EXPECT_EQ(document.GetOrganisationName(), QStringLiteral("Dodavatel s.r.o."));
    // An organisation that does not exist has no name, and is not looked for again.
    document.SetNumber(QStringLiteral("evifir"), 4711);
    EXPECT_EQ(document.GetOrganisationName(), QString());
    // Ident 4711 is never saved here. The document's organisation then reports ident -1 instead of
    // a loaded record.
    EXPECT_EQ(document.GetOrganisation().Ident(), -1);
}

// Each case saves a cash document dated 1 May of its year and reads its parameter 110 as another
// connection sees it. In the first three rows the series restarts per year: 2009 gives 001 and
// then 002, and 2010 gives 001. The inserted 2011 row at 999 makes the next 2011 draw 1000,
// written as D2011-1000, not cut to three digits.
TEST_F(CashBook, PostedExpensesAreNumberedPerYear)
{
    // A series that has reached 999 goes on with every digit.
    Exec(QStringLiteral("INSERT INTO cispor (ident, typobj, secpor, evirok, poradi) VALUES (GEN_ID(GEN_CISPOR, 1), 40, 0, 2011, 999);"));
    const struct
    {
        int direction;
        bool posted;
        int year;
        const char* given;
        const char* number;
    } cases[] = {
        {beacon::CashBook::Expense, true, 2009, "", "D2009-001"},
        {beacon::CashBook::Expense, true, 2009, "", "D2009-002"},
        {beacon::CashBook::Expense, true, 2010, "", "D2010-001"},
        {beacon::CashBook::Income, true, 2009, "", ""},
        {beacon::CashBook::Expense, false, 2009, "", ""},
        {beacon::CashBook::Expense, true, 2009, "ručně 5", "ručně 5"},
        {beacon::CashBook::Expense, true, 2011, "", "D2011-1000"},
    };
    for (const auto& c : cases) {
        // Saved stores the document unposted first. The edit below then sets the case's posting
        // and given number and saves again, and the expectation is about the state after this
        // second save.
        TQDMpendenItem& document = Saved(c.direction, beacon::CashBook::Cash, 100, QDate(c.year, 5, 1), false);
        document.BeginEdit();
        document.SetNumber(QStringLiteral("zaucto"), c.posted ? beacon::CashBook::Posted : beacon::CashBook::NotPosted);
        document.SetValueText(QStringLiteral("cisdok"), QString::fromUtf8(c.given));
        document.EndEdit();
        SaveInBracket(*m_model, document);
        // The year and the given text go into the failure message, because several cases share the
        // same expected number.
        EXPECT_EQ(Stored(document.Ident(), 110, "valstr"), QString::fromUtf8(c.number)) << c.year << " " << c.given;
    }
}

// A new document fails Validate until it has an amount. The worker variant below comes from its
// own list bound to the same model, and checks its fields one at a time.
TEST_F(CashBook, ValidationNamesWhatIsMissing)
{
    TQDMpendenItem& document = m_list->AddDocument();
    EXPECT_THROW(document.Validate(), AbortError);
    document.SetNumber(QStringLiteral("castka"), 10);
    EXPECT_NO_THROW(document.Validate());

    auto workers = NewSQLObject<TRQMpendenList>();
    workers->SetModel(m_model.get());
    auto& worker = static_cast<TRQMpendenItem&>(workers->AddDocument());
    worker.BeginEdit();
    // The amount is the quantity times the price per piece, rounded to crowns (half away from 0).
    worker.SetNumber(QStringLiteral("cenmno"), 3);
    worker.SetNumber(QStringLiteral("cenkus"), 12.5);
    // 3 × 12.5 = 37.5, and rounding half away from zero makes it 38.0, not 37.0.
    EXPECT_EQ(worker.Number(QStringLiteral("castka")), 38.0);
    // Returns the AbortError's message, or an empty string when Validate passes. This lets each
    // step compare which field is reported as missing next.
    const auto message = [&] {
        try {
            worker.Validate();
        } catch (const AbortError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message(), QStringLiteral("Není zadaný pracovník"));
    worker.SetNumber(QStringLiteral("evikon"), 5);
    EXPECT_EQ(message(), QStringLiteral("Není zadán předmět"));
    worker.SetValueText(QStringLiteral("subjec"), QStringLiteral("Kancelářské potřeby"));
    EXPECT_EQ(message(), QString());
}

// Posted documents dated 1 February or later are left out of the balance before 1 February, and so
// are unposted documents.
TEST_F(CashBook, BalancesCountPostedDocumentsBookedBefore)
{
    using namespace beacon::CashBook;
    Saved(Income, Bank, 1000, QDate(2009, 1, 10));
    Saved(Expense, Bank, 300, QDate(2009, 1, 20));
    Saved(Income, Cash, 200, QDate(2009, 1, 15));
    Saved(Expense, Cash, 50.5, QDate(2009, 1, 16));
    Saved(Income, Bank, 7000, QDate(2009, 1, 18), false); // not posted
    Saved(Income, Bank, 9000, QDate(2009, 2, 1));         // booked on the day: not before it
    TQDMpendenItem& recycled = Saved(Income, Cash, 4000, QDate(2009, 1, 5));
    // The sysgrp flag is set directly in the table after the save. Only the balance query's
    // handling of sysgrp can then keep this 4000 out of the cash balance.
    Exec(QStringLiteral("UPDATE penden SET sysgrp = 1 WHERE ident = %1;").arg(recycled.Ident()));

    // Bank before 1 Feb: 1000 − 300 = 700. The unposted 7000 and the 9000 booked on 1 Feb itself
    // are excluded.
    EXPECT_DOUBLE_EQ(BankBalanceBefore(*m_model, QDate(2009, 2, 1)), 700.0);
    // Cash before 1 Feb: 200 − 50.5 = 149.5. The 4000 with sysgrp 1 is excluded.
    EXPECT_DOUBLE_EQ(CashBalanceBefore(*m_model, QDate(2009, 2, 1)), 149.5);
    // Before 15 Jan, only the 1000 of 10 Jan counts; the 300 of 20 Jan comes later.
    EXPECT_DOUBLE_EQ(BankBalanceBefore(*m_model, QDate(2009, 1, 15)), 1000.0);
    EXPECT_DOUBLE_EQ(CashBalanceBefore(*m_model, QDate(2009, 1, 1)), 0.0);
}

// The balances are measured before 1 March, which lies after both transfer days, so each transfer
// must move both balances by its full amount.
TEST_F(CashBook, TransferMovesBothBalances)
{
    using namespace beacon::CashBook;
    Saved(Income, Bank, 2000, QDate(2009, 1, 10));
    const QDate after(2009, 3, 1);
    const double bank = BankBalanceBefore(*m_model, after);
    const double cash = CashBalanceBefore(*m_model, after);
    // Bank to cash, 500: the bank drops by 500 and cash rises by 500.
    MakeTransfer(*m_list, TransferDirection::BankToCash, QDate(2009, 2, 5), 500);
    EXPECT_DOUBLE_EQ(BankBalanceBefore(*m_model, after), bank - 500);
    EXPECT_DOUBLE_EQ(CashBalanceBefore(*m_model, after), cash + 500);
    MakeTransfer(*m_list, TransferDirection::CashToBank, QDate(2009, 2, 6), 120.5);
    // Adding 120.5 from cash to bank gives a bank balance of −500 + 120.5 = −379.5 against the
    // start, and cash +379.5.
    EXPECT_DOUBLE_EQ(BankBalanceBefore(*m_model, after), bank - 379.5);
    EXPECT_DOUBLE_EQ(CashBalanceBefore(*m_model, after), cash + 379.5);
    // Five documents: the opening income plus two per transfer. The list holds the same five, so
    // the transfers add their documents to m_list.
    EXPECT_EQ(Documents(), 5);
    EXPECT_EQ(m_list->Count(), 5);
}

// These are refused: zero, negative, non-numeric text, text followed by SQL, empty, an overflowing
// 1e400, and nan. Both a space-grouped amount with a decimal comma and a decimal point are
// accepted.
TEST_F(CashBook, TransferRefusesBadAmounts)
{
    for (const char* text : {"0", "-500", "abc", "0 OR 1=1", "", "1e400", "nan"})
        EXPECT_THROW(ParseTransferAmount(QString::fromUtf8(text)), AbortError) << text;
    // " 1 500,25 " is trimmed, the space inside is dropped as a thousands separator, and the comma
    // is read as the decimal point, giving 1500.25.
    EXPECT_DOUBLE_EQ(ParseTransferAmount(QStringLiteral(" 1 500,25 ")), 1500.25);
    EXPECT_DOUBLE_EQ(ParseTransferAmount(QStringLiteral("12.5")), 12.5);
    // MakeTransfer refuses a zero amount and an invalid date. Neither call leaves a row in penden
    // or an item in the list.
    EXPECT_THROW(MakeTransfer(*m_list, TransferDirection::CashToBank, kDay, 0), AbortError);
    EXPECT_THROW(MakeTransfer(*m_list, TransferDirection::CashToBank, QDate(), 10), AbortError);
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(m_list->Count(), 0);
}

// A trigger raises an exception when a parval row with syspar 118 has valnum 1. The transfer then
// fails partway.
TEST_F(CashBook, TransferStoresBothDocumentsOrNeither)
{
    // The database refuses the income's direction value, so the second document cannot be saved.
    Exec(QStringLiteral("CREATE EXCEPTION refused 'refused';"));
    Exec(QStringLiteral("CREATE TRIGGER refuse_income FOR parval BEFORE INSERT AS BEGIN "
                        "IF (NEW.syspar = 118 AND NEW.valnum = 1) THEN EXCEPTION refused; END;"));
    EXPECT_THROW(MakeTransfer(*m_list, TransferDirection::BankToCash, kDay, 500), AbortError);
    // Whatever was written before the refusal is gone from the table, and the list holds nothing
    // either, so a transfer stores both of its documents or neither.
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(m_list->Count(), 0);
}
