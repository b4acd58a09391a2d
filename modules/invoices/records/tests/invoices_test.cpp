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

class InvoiceTest : public InvoicesFixture
{
};

QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

} // namespace

TEST_F(InvoiceTest, LinePriceRules)
{
    struct Case
    {
        const char* what;
        bool usesVat;
        std::initializer_list<Typed> typed;
        double net, vat, gross;
    };
    const Case cases[] = {
        {"3 x 33.333 at 19 %: a whole-crown net", true, {{"prodph", 19}, {"mnozst", 3}, {"cenjed", 33.333}}, 100, 19, 119},
        {"9 % of net 105, VAT not rounded", true, {{"prodph", 9}, {"cenbez", 105}}, 105, 9.45, 114.45},
        {"gross 121 typed at 21 %", true, {{"prodph", 21}, {"cendph", 121}}, 100, 21, 121},
        {"gross 121.2 stays, net 100", true, {{"prodph", 21}, {"cendph", 121}, {"cendph", 121.2}}, 100, 21, 121.2},
        {"a rate typed after the net", true, {{"cenbez", 1000}, {"prodph", 12}}, 1000, 120, 1120},
        {"without VAT breakdown the price is gross", false, {{"mnozst", 2}, {"cenjed", 10.25}}, 21, 0, 21},
        {"a net with haléře stays", true, {{"prodph", 9}, {"cenbez", 105.5}}, 105.5, 9.495, 115.0},
        {"quantity 0", true, {{"prodph", 21}, {"cenjed", 50}, {"mnozst", 0}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto& invoice = NewInvoice(c.usesVat);
        auto& line = AddLine(invoice, QStringLiteral("služba"), c.typed);
        EXPECT_DOUBLE_EQ(Number(line, QStringLiteral("cenbez")), c.net) << c.what;
        EXPECT_DOUBLE_EQ(Number(line, QStringLiteral("hoddph")), c.vat) << c.what;
        EXPECT_DOUBLE_EQ(Number(line, QStringLiteral("cendph")), c.gross) << c.what;
    }
}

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
    SetNumber(invoice, QStringLiteral("usedph"), 0);
    EXPECT_EQ(Number(invoice, QStringLiteral("cencel")), 114.5); // the gross 114.45 to half crowns
    EXPECT_EQ(Number(invoice, QStringLiteral("cenbez")), 0);
    SetNumber(invoice, QStringLiteral("usedph"), 1);
    EXPECT_EQ(Number(invoice, QStringLiteral("cenbez")), 105);
    // A removed line leaves the totals.
    invoice.RemoveLine(*invoice.GetLines().GetLine(0));
    EXPECT_EQ(Number(invoice, QStringLiteral("cencel")), 0);
}

TEST_F(InvoiceTest, DatesAndSymbolsFollowTheirRules)
{
    FixedClock friday(WallTime::FromDate(D(2024, 3, 8), 15, 30)); // a Friday afternoon
    ClockScope clock(&friday);
    auto& invoice = NewInvoice();
    EXPECT_EQ(invoice.DateParam(QStringLiteral("datadd")), D(2024, 3, 8));
    EXPECT_EQ(invoice.DateParam(QStringLiteral("danpln")), D(2024, 3, 8));
    EXPECT_EQ(invoice.DateParam(QStringLiteral("datvys")), D(2024, 3, 8));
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
        EXPECT_EQ(Value(invoice, QStringLiteral("datspl")).GetAsDateTime(), FormatSettings::FromQDate(s.due));
    }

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
    auto expectAbort = [](TSQLItemObject& record, const char* message) {
        try {
            record.Validate();
            ADD_FAILURE() << "no message, expected " << message;
        } catch (const AbortError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    };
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
    EXPECT_NO_THROW(invoice.Validate());
}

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
    EXPECT_EQ(save(D(2009, 12, 1), Invoice::KindIssued), std::make_pair(QStringLiteral("F2009-1005"), QStringLiteral("20091005")));

    // Read back: the lines belong to their invoice, the totals were stored.
    const QStringList rows = Committed(QStringLiteral("SELECT COUNT(*) FROM fakpol WHERE reftyp=50"));
    EXPECT_EQ(rows, QStringList({"7"}));
    auto list = NewSQLObject<TQDMevifakList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM evifak WHERE 1=1 ORDER BY ident"));
    ASSERT_EQ(list->Count(), 7);
    TQDMevifakItem& first = *list->GetInvoice(0);
    EXPECT_EQ(Text(first, QStringLiteral("cisfak")), QStringLiteral("F2009-001"));
    EXPECT_EQ(Number(first, QStringLiteral("cencel")), 121);
    ASSERT_EQ(first.GetLines().Count(), 1);
    EXPECT_EQ(Text(*first.GetLines().GetLine(0), QStringLiteral("nazpol")), QStringLiteral("položka"));
    EXPECT_EQ(first.GetCustomer().GetName(), QStringLiteral("Zákazník"));
}

TEST_F(InvoiceTest, ACustomerThatCannotBeLoadedIsNotTriedAgain)
{
    auto& invoice = NewInvoice();
    EXPECT_EQ(invoice.GetCustomer().Ident(), 0);
    SetNumber(invoice, QStringLiteral("odbeid"), 4711);
    EXPECT_EQ(invoice.GetCustomer().Ident(), -1);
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
    ASSERT_EQ(Number(invoice, QStringLiteral("cencel")), 1211);

    auto documents = NewSQLObject<TQDMpendenList>();
    documents->SetModel(m_model.get());
    struct Variant
    {
        PaymentPrefill variant;
        QDate day;
        double posted, year;
    };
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
    const int bySymbol = save(QStringLiteral("2024001"), 500, 0);
    const int byAmount = save(QStringLiteral("999"), 1211, 0);
    save(QStringLiteral("2024001"), 1211, 4711);
    save(QStringLiteral("' OR 1=1 --"), 1211.01, 0);
    auto candidates = FindPaymentCandidates(invoice);
    ASSERT_EQ(candidates->Count(), 2);
    EXPECT_EQ(candidates->GetItem(0)->Ident(), bySymbol);
    EXPECT_EQ(candidates->GetItem(1)->Ident(), byAmount);
    // A typed symbol is a value, never SQL.
    invoice.ParamByName(QStringLiteral("varsym"))->SetText(QStringLiteral("' OR 1=1 --"));
    SetNumber(invoice, QStringLiteral("cencel"), 1);
    EXPECT_EQ(FindPaymentCandidates(invoice)->Count(), 1);

    TQDMpendenItem& chosen = *candidates->GetDocument(1);
    LinkPayment(chosen, invoice);
    chosen.Save();
    invoice.DropPayments();
    ASSERT_EQ(invoice.GetPayments().Count(), 1);
    EXPECT_EQ(invoice.GetPayments().GetItem(0)->Ident(), byAmount);
    EXPECT_EQ(invoice.GetPayments().GetDocument(0)->Text(QStringLiteral("cisfak")), QStringLiteral("F2024-001"));
}

TEST(InvoiceServer, TwoClientsSavingAtOnceGetDistinctNumbers)
{
    const auto server = fbtest::loopbackServer();
    if (!server)
        GTEST_SKIP() << fbtest::kNoServerReason;
    const QString file = server->dir + QStringLiteral("/invoices-%1.fdb").arg(QCoreApplication::applicationPid());
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(coretest::SchemaTemplate(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    RegisterNativeInterbase();
    const QString database = server->databaseString(file);
    auto connect = [&] { return OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, server->user, server->password); };

    coretest::TestContext context;
    auto main = connect();
    context.connection = main.get();
    AppContextScope scope(&context);

    constexpr int kEach = 100;
    std::latch connected(2);
    std::mutex failureLock;
    QStringList failures;
    std::vector<QString> numbers[2];
    const auto client = [&](int which) {
        try {
            std::unique_ptr<TZelDBModel> connection;
            try {
                connection = connect();
            } catch (...) {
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
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    const int year = CalendarNow().ToDateTime().date().year();
    EXPECT_EQ(dbtest::QueryRows(main.get(), QStringLiteral("SELECT COUNT(DISTINCT valstr) FROM parval WHERE reftbl=5 AND syspar=700")),
              QStringList({"200"}));
    EXPECT_TRUE(all.count(InvoiceNumber(year, 200)));
    main.reset();
    QFile::remove(file);
}
