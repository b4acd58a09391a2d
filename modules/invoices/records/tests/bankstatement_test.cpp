// Bank statements: both formats' parsers over fixture files and damaged texts, the decoding of the
// file, and the import on real Firebird (matching, a second import of the same file, a file with
// one bad payment storing nothing).
#include "cashbookfixture.h"

#include "modules/invoices/records/bankstatement.h"

#include <QFile>
#include <QStringEncoder>

using namespace beacon;
using namespace beacon::cashtest;

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(BEACON_STATEMENTS_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QString Error(StatementFormat format, const QString& text)
{
    try {
        ParseStatement(format, text);
    } catch (const AbortError& e) {
        return e.message();
    }
    return QString();
}

QString Crlf(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

TEST(BankStatementParse, CsobTextFixture)
{
    const QList<StatementPayment> payments = ParseCsobText(DecodeStatement(Fixture("csob.txt")));
    ASSERT_EQ(payments.size(), 3);
    const struct
    {
        int line;
        QDate date;
        double amount;
        int direction;
        const char *vs, *ks, *operation, *account;
        int bank;
        const char* note;
    } expected[] = {
        {2, QDate(2009, 2, 2), 1500, CashBook::Expense, "2009007", "0308", "Platba převodem", "19-2000145399", 800,
         "Dodavatel s.r.o.\r\nfaktura 2009007"},
        // Without its own "VS" the payment has none: never the next payment's "777".
        {12, QDate(2009, 2, 3), 25000.5, CashBook::Income, "", "0308", "", "2400123456", 2010,
         "Odběratel a.s.\r\núhrada F2009-001"},
        {19, QDate(2009, 2, 5), 350, CashBook::Expense, "777", "", "Poplatek", "", 0, "\r\n"},
    };
    for (int i = 0; i < 3; ++i) {
        const StatementPayment& p = payments[i];
        const auto& e = expected[i];
        EXPECT_EQ(p.line, e.line) << i;
        EXPECT_EQ(p.date, e.date) << i;
        EXPECT_DOUBLE_EQ(p.amount, e.amount) << i;
        EXPECT_EQ(p.direction, e.direction) << i;
        EXPECT_EQ(p.variableSymbol, QString::fromUtf8(e.vs)) << i;
        EXPECT_EQ(p.constantSymbol, QString::fromUtf8(e.ks)) << i;
        EXPECT_EQ(p.specificSymbol, QString()) << i;
        EXPECT_EQ(p.operationText, QString::fromUtf8(e.operation)) << i;
        EXPECT_EQ(p.account, QString::fromUtf8(e.account)) << i;
        EXPECT_EQ(p.bankCode, e.bank) << i;
        EXPECT_EQ(p.note, QString::fromUtf8(e.note)) << i;
    }
}

TEST(BankStatementParse, CsobInternalFixture)
{
    const QList<StatementPayment> payments = ParseCsobInternal(DecodeStatement(Fixture("interni.txt")));
    ASSERT_EQ(payments.size(), 2);
    const StatementPayment& out = payments[0];
    EXPECT_EQ(out.line, 2);
    EXPECT_EQ(out.date, QDate(2009, 2, 2));
    EXPECT_DOUBLE_EQ(out.amount, 1500);
    EXPECT_EQ(out.direction, CashBook::Expense); // no "SCID#"
    EXPECT_EQ(out.operationCode, 2);
    EXPECT_EQ(out.variableSymbol, QStringLiteral("2009007"));
    EXPECT_EQ(out.constantSymbol, QStringLiteral("0308"));
    EXPECT_EQ(out.specificSymbol, QString());
    EXPECT_EQ(out.account, QStringLiteral("19-2000145399"));
    EXPECT_EQ(out.bankCode, 800);
    EXPECT_EQ(out.note, QStringLiteral("Dodavatel s.r.o.faktura 2009007"));
    // The last payment gets its tags like every other.
    const StatementPayment& in = payments[1];
    EXPECT_EQ(in.line, 6);
    EXPECT_EQ(in.direction, CashBook::Income);
    EXPECT_DOUBLE_EQ(in.amount, 25000.5);
    EXPECT_EQ(in.operationCode, 14);
    EXPECT_EQ(in.variableSymbol, QStringLiteral("2009001"));
    EXPECT_EQ(in.account, QStringLiteral("2400123456"));
    EXPECT_EQ(in.bankCode, 2010);
    EXPECT_EQ(in.note, QStringLiteral("Odběratel a.s."));
}

TEST(BankStatementParse, OperationCodesAndShortLines)
{
    const struct
    {
        const char* code;
        int value;
    } cases[] = {{"DWCOJB", 14}, {"DWITBJB", 2}, {"DDJPU", 15}, {"DWCARD", 5}, {"HDW", 9}, {"NPDW", 13}, {"JINY", 0}};
    for (const auto& c : cases) {
        const QString text = QStringLiteral("hlavička\r\n09/02/02 09/02/02 000012345 %1%2\r\n")
                                 .arg(QString::fromUtf8(c.code).leftJustified(11))
                                 .arg(QStringLiteral("-12.00").rightJustified(10));
        const QList<StatementPayment> payments = ParseCsobInternal(text);
        ASSERT_EQ(payments.size(), 1) << c.code;
        EXPECT_EQ(payments[0].operationCode, c.value) << c.code;
        EXPECT_DOUBLE_EQ(payments[0].amount, 12.0) << c.code;
    }
    // Key lines that end at the colon, or put the value right after it, still read.
    const QList<StatementPayment> txt = ParseCsobText(Crlf("h\nDatum zaúčtování: 1.3.2009\nČástka: 10,50\nVS:\nKS:9\n"));
    ASSERT_EQ(txt.size(), 1);
    EXPECT_DOUBLE_EQ(txt[0].amount, 10.5);
    EXPECT_EQ(txt[0].variableSymbol, QString());
    EXPECT_EQ(txt[0].constantSymbol, QStringLiteral("9"));
}

TEST(BankStatementParse, DamagedInputNamesTheLine)
{
    const struct
    {
        StatementFormat format;
        const char* text;
        const char* error;
    } cases[] = {
        {StatementFormat::CsobText, "h\nDatum zaúčtování: 02.02.2009\nČástka:           0 OR 1=1\n",
         "Řádek 3: částka \"0 OR 1=1\" není číslo"},
        {StatementFormat::CsobText, "h\nDatum zaúčtování: 31.02.2009\nČástka:           1\n", "Řádek 2: datum \"31.02.2009\" není platné"},
        {StatementFormat::CsobText, "h\nDatum zaúčtování: 02.02.2009\nVS:               1\n\nDatum zaúčtování: 03.02.2009\nČástka: 5\n",
         "Řádek 2: platbě chybí částka"},
        {StatementFormat::CsobText, "h\nDatum zaúčtování: 02.02.2009\nČástka:           1e308\n", "Řádek 3: částka \"1e308\" není číslo"},
        {StatementFormat::CsobInternal, "h\n09/02/02 09/02/02 000012345 DWITBJB      0 OR 1=1 CZK\n",
         "Řádek 2: částka \"0 OR 1=1\" není číslo"},
        {StatementFormat::CsobInternal, "h\n09/13/02 09/02/02 000012345 DWITBJB       1500.00\n", "Řádek 2: datum \"09/13/02\" není platné"},
        {StatementFormat::CsobInternal, "h\n09/02/02\n", "Řádek 2: částka \"\" není číslo"},
        {StatementFormat::CsobInternal, "h\nab/cd\n", "Řádek 2: datum \"ab/cd\" není platné"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Error(c.format, Crlf(c.text)), QString::fromUtf8(c.error)) << c.text;
    // Nothing that looks like a payment is no error, and no payment.
    EXPECT_TRUE(ParseCsobText(QStringLiteral("\x01\x02 binary \xFF")).isEmpty());
    EXPECT_TRUE(ParseCsobInternal(QString()).isEmpty());
}

TEST(BankStatementParse, APaymentIsNeverDroppedOrMergedIntoTheOneBefore)
{
    // Each statement is refused whole, naming the line where it goes wrong: a payment whose first
    // line is not recognised would otherwise be read into the payment before it (its amount,
    // symbols and note lost), and a cut amount read as another amount.
    const QString txt = QStringLiteral("Výpis z účtu 123456789/0300\n"
                                       "Datum zaúčtování: 02.02.2009\n"
                                       "Částka:           -1500.00\n"
                                       "VS:               2009007\n"
                                       "\n"
                                       "%1\n"
                                       "Částka:           %2\n"
                                       "Poznámka:         úhrada\n");
    const QString internal = QStringLiteral("INTERNI SESTAVA 02/2009\n"
                                            "09/02/02 09/02/02 000012345 DWITBJB       1500.00 CZK\n"
                                            "    RCID#19-2000145399~RINS#0800~\n"
                                            "    VAR#2009007~KON#0308~\n"
                                            "%1\n"
                                            "    SCID#2400123456~SINST#2010~\n"
                                            "    VAR#2009001~\n");
    const QString good = QStringLiteral("09/02/03 09/02/03 000012346 DWCOJB       25000.50 CZK");
    const struct
    {
        StatementFormat format;
        QString text;
        const char* error;
    } cases[] = {
        {StatementFormat::CsobText, txt.arg(QStringLiteral("Datum zauctovani: 03.02.2009"), QStringLiteral("25000.50")),
         "Řádek 6: řádek \"Datum zauctovani: 03.02.2009\" není řádkem platby (neznámý klíč)"},
        {StatementFormat::CsobText, txt.arg(QStringLiteral("Datum zaúčtování 03.02.2009"), QStringLiteral("25000.50")),
         "Řádek 6: řádek \"Datum zaúčtování 03.02.2009\" není řádkem platby (neznámý klíč)"},
        {StatementFormat::CsobText, txt.arg(QString(), QStringLiteral("25000.50")),
         "Řádek 7: platba z řádku 2 má klíč \"Částka\" podruhé (z řádku 3): chybí před ním řádek \"Datum zaúčtování\" "
         "další platby?"},
        {StatementFormat::CsobText, QStringLiteral("h\nČástka:           5.00\nDatum zaúčtování: 02.02.2009\n"),
         "Řádek 2: klíč \"Částka\" nepatří k žádné platbě: před ním chybí řádek \"Datum zaúčtování\""},
        {StatementFormat::CsobText, txt.arg(QStringLiteral("Datum zaúčtování: 03.02.2009"), QStringLiteral("25000.5")),
         "Řádek 7: částka \"25000.5\" je useknutá: haléře mají dvě číslice"},
        {StatementFormat::CsobText, txt.arg(QStringLiteral("Datum zaúčtování: 03.02.2009"), QStringLiteral("25000,")),
         "Řádek 7: částka \"25000,\" je useknutá: haléře mají dvě číslice"},
        {StatementFormat::CsobText, txt.arg(QStringLiteral("Datum zaúčtování: 03.02.2009"), QStringLiteral("25 000.505")),
         "Řádek 7: částka \"25 000.505\" není číslo"},
        {StatementFormat::CsobInternal, internal.arg(QStringLiteral("09-02-03 09/02/03 000012346 DWCOJB       25000.50 CZK")),
         "Řádek 5: řádek \"09-02-03 09/02/03 000012346 DWCOJB"},
        {StatementFormat::CsobInternal, internal.arg(QStringLiteral("    09/02/03 09/02/03 000012346 DWCOJB   25000.50 CZK")),
         "Řádek 5: řádek \"09/02/03 09/02/03 000012346 DWCOJB"},
        {StatementFormat::CsobInternal, internal.arg(QString()), "Řádek 7: značka VAR# je v platbě z řádku 2 podruhé"},
        // Amounts wider than their columns, or a line that ends inside them.
        {StatementFormat::CsobInternal, internal.arg(QStringLiteral("09/02/03 09/02/03 000012346 DWCOJB    12345678.50 CZK")),
         "Řádek 5: částka \"12345678.50\" je useknutá: nevyplňuje přesně sloupce 40 až 49"},
        {StatementFormat::CsobInternal, internal.arg(QStringLiteral("09/02/03 09/02/03 000012346 DWCOJB       25000.500CZK")),
         "Řádek 5: částka \"25000.500CZK\" je useknutá: nevyplňuje přesně sloupce 40 až 49"},
        {StatementFormat::CsobInternal, internal.arg(good.left(46)),
         "Řádek 5: částka \"25000\" je useknutá: nevyplňuje přesně sloupce 40 až 49"},
        {StatementFormat::CsobInternal, internal.arg(good.left(48)), "Řádek 5: částka \"25000.5\" je useknutá: haléře mají dvě číslice"},
        {StatementFormat::CsobInternal, internal.arg(good.left(47)), "Řádek 5: částka \"25000.\" je useknutá: haléře mají dvě číslice"},
        {StatementFormat::CsobInternal, QStringLiteral("h\n    VAR#1~\n") + good + u'\n',
         "Řádek 2: řádek \"VAR#1~\" nepatří k žádné platbě: platba začíná datem \"rr/mm/dd\""},
    };
    for (const auto& c : cases) {
        const QString error = Error(c.format, c.text);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString() << "\n" << c.text.toStdString();
    }
    // Put right, each reads with all its payments.
    EXPECT_EQ(ParseCsobText(txt.arg(QStringLiteral("Datum zaúčtování: 03.02.2009"), QStringLiteral("25 000,50"))).size(), 2);
    EXPECT_EQ(ParseCsobInternal(internal.arg(good)).size(), 2);
}

TEST(BankStatementParse, AFileOfTwoCodePagesIsRefusedWithTheLine)
{
    // A block pasted from a UTF-8 file into a windows-1250 one (and the other way round): its keys
    // would read as other letters, so the file is refused at the first line that differs.
    const QString first = QStringLiteral("Výpis\r\nDatum zaúčtování: 02.02.2009\r\nČástka:           -1500.00\r\n\r\n");
    const QString second = QStringLiteral("Datum zaúčtování: 03.02.2009\r\nČástka:           25000.50\r\nPoznámka:         úhrada\r\n");
    QStringEncoder cp1250("windows-1250");
    QStringEncoder utf8(QStringEncoder::Utf8);
    const QByteArray mixed = cp1250.encode(first) + utf8.encode(second);
    try {
        DecodeStatement(mixed);
        FAIL() << "a file of two code pages was read";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Řádek 5: řádek je v jiném kódování znaků (UTF-8 nebo windows-1250) než "
                                                          "řádek 1")))
            << e.message().toStdString();
    }
    const QByteArray reversed = utf8.encode(first) + cp1250.encode(second);
    EXPECT_THROW(DecodeStatement(reversed), AbortError);
    // Marked as UTF-8, a windows-1250 line is no UTF-8 either.
    EXPECT_THROW(DecodeStatement("\xEF\xBB\xBF" + cp1250.encode(first)), AbortError);
    // One code page throughout reads, ASCII lines fit both.
    EXPECT_EQ(ParseCsobText(DecodeStatement(cp1250.encode(first + second))).size(), 2);
    EXPECT_EQ(ParseCsobText(DecodeStatement(utf8.encode(first + second))).size(), 2);
}

TEST(BankStatementParse, ReadsWindows1250AndUtf8)
{
    const QString expected = QStringLiteral("Odběratel a.s.\r\núhrada F2009-001");
    const QString fromCp1250 = DecodeStatement(Fixture("csob.txt"));
    EXPECT_EQ(ParseCsobText(fromCp1250)[1].note, expected);
    QStringEncoder utf8(QStringEncoder::Utf8);
    const QByteArray utf8Bytes = utf8.encode(fromCp1250);
    EXPECT_EQ(ParseCsobText(DecodeStatement(utf8Bytes))[1].note, expected);
    EXPECT_EQ(ParseCsobText(DecodeStatement("\xEF\xBB\xBF" + utf8Bytes)).size(), 3);
    // Letters the database's code page lacks are replaced, never refused by the database later.
    const QList<StatementPayment> foreign = ParseCsobText(
        Crlf("h\nDatum zaúčtování: 02.02.2009\nČástka:           1\nNázev protiúčtu:  Москва 😀\n"));
    ASSERT_EQ(foreign.size(), 1);
    EXPECT_FALSE(foreign[0].note.contains(QStringLiteral("😀")));
}

TEST(BankStatementParse, ShippedSamplesRead)
{
    for (const auto& [format, name] : {std::pair{StatementFormat::CsobText, "csob-ukazka.txt"},
                                       std::pair{StatementFormat::CsobInternal, "csob-interni-ukazka.txt"}}) {
        QFile file(QStringLiteral(BEACON_SAMPLES_DIR "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QList<StatementPayment> payments = ParseStatement(format, DecodeStatement(file.readAll()));
        ASSERT_EQ(payments.size(), 3) << name;
        EXPECT_EQ(payments[0].direction, CashBook::Income) << name;
        EXPECT_DOUBLE_EQ(payments[0].amount, 36300) << name;
        EXPECT_EQ(payments[1].direction, CashBook::Expense) << name;
        EXPECT_EQ(payments[1].bankCode, 800) << name;
    }
}

// --- import -------------------------------------------------------------------------------------

namespace {

class StatementImport : public CashBookFixture
{
protected:
    QString WriteFile(const QByteArray& bytes)
    {
        const QString path = ScratchPath() + QStringLiteral("/vypis.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
};

} // namespace

TEST_F(StatementImport, SecondImportUpdatesTheFirstImportsDocuments)
{
    for (const auto& [format, name, count] : {std::tuple{StatementFormat::CsobText, "csob.txt", 3},
                                              std::tuple{StatementFormat::CsobInternal, "interni.txt", 2}}) {
        Exec(QStringLiteral("DELETE FROM penden;\nDELETE FROM parval WHERE reftbl = 4;"));
        m_list->ClearAll();
        const QString path = WriteFile(Fixture(name));
        StatementImportResult first = ImportStatementFile(*m_list, format, path);
        EXPECT_EQ(first.added, count) << name;
        EXPECT_EQ(Documents(), count) << name;
        const QStringList notes = Committed(QStringLiteral("SELECT valtxt FROM parval WHERE reftbl = 4 AND syspar = 100 ORDER BY refeid"));
        // A fresh list, as after the window was opened again.
        auto again = NewSQLObject<TQDMpendenList>();
        again->SetModel(m_model.get());
        StatementImportResult second = ImportStatementFile(*again, format, path);
        EXPECT_EQ(second.added, 0) << name;
        EXPECT_EQ(second.updated, count) << name;
        EXPECT_EQ(Documents(), count) << name;
        EXPECT_EQ(Committed(QStringLiteral("SELECT valtxt FROM parval WHERE reftbl = 4 AND syspar = 100 ORDER BY refeid")), notes)
            << name;
    }
    // New documents from a statement wait to be posted, and are paid through the bank.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl = 4 AND syspar = 127 AND valnum = 2")), 2);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl = 4 AND syspar = 122 AND valnum = 2")), 2);
}

TEST_F(StatementImport, MatchesDocumentsOfTheSameDirectionOnce)
{
    using namespace beacon::CashBook;
    // An expense of the day with the amount and symbol: the statement's payment of the invoice.
    TQDMpendenItem& prepared = Saved(Expense, Bank, 1500, QDate(2009, 2, 2), true, QStringLiteral("2009007"));
    // An income of the same day, amount and symbol is not that payment.
    Saved(Income, Bank, 1500, QDate(2009, 2, 2), true, QStringLiteral("2009007"));
    const int before = Documents();
    // The same payment twice in one statement: the second cannot take the document again.
    const QString text = Crlf("h\nDatum zaúčtování: 02.02.2009\nČástka:           -1500.00\nVS:               2009007\n"
                              "Datum zaúčtování: 02.02.2009\nČástka:           -1500.00\nVS:               2009007\n");
    const StatementImportResult result = ImportStatement(*m_list, ParseCsobText(text));
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(Documents(), before + 1);
    EXPECT_EQ(Stored(prepared.Ident(), 127), QStringLiteral("1")); // still posted
}

TEST_F(StatementImport, PaymentsThatLookAlikeAreUpdatedPairByPair)
{
    using namespace beacon::CashBook;
    // Two payments of one day, amount and direction without a variable symbol, and one of them
    // with a symbol: each import after the first updates the three documents of the first.
    const QString text = Crlf("h\nDatum zaúčtování: 02.02.2009\nČástka:           -100.00\nKS:               0001\n"
                              "Datum zaúčtování: 02.02.2009\nČástka:           -100.00\nKS:               0002\n"
                              "Datum zaúčtování: 02.02.2009\nČástka:           -100.00\nVS:               42\n"
                              "Datum zaúčtování: 03.02.2009\nČástka:           250.00\n");
    const QList<StatementPayment> payments = ParseCsobText(text);
    StatementImportResult first = ImportStatement(*m_list, payments);
    EXPECT_EQ(first.added, 4);
    // The constant symbols tell the two alike payments apart.
    const QString symbols = QStringLiteral("SELECT p.refeid || '|' || p.valstr FROM parval p JOIN syspar s ON s.ident = p.syspar "
                                           "WHERE p.reftbl = 4 AND s.nazpar = 'kssymb' AND p.valstr <> '' ORDER BY p.refeid");
    const QStringList stored = Committed(symbols);
    ASSERT_EQ(stored.size(), 2);
    for (int run = 0; run < 3; ++run) {
        auto again = NewSQLObject<TQDMpendenList>();
        again->SetModel(m_model.get());
        const StatementImportResult next = ImportStatement(*again, payments);
        EXPECT_EQ(next.added, 0) << run;
        EXPECT_EQ(next.updated, 4) << run;
        EXPECT_EQ(Documents(), 4) << run;
        // Pair by pair: each document is updated by its own payment.
        EXPECT_EQ(Committed(symbols), stored) << run;
    }
    // A document of the same day, amount and direction entered by hand beside them: the payments
    // still find the documents their import made (by the symbols and account it wrote), and the
    // hand-entered one stays as it was.
    Saved(Expense, Bank, 100, QDate(2009, 2, 2));
    const StatementImportResult beside = ImportStatement(*m_list, payments);
    EXPECT_EQ(beside.updated, 4);
    EXPECT_EQ(beside.added, 0);
    EXPECT_EQ(Committed(symbols), stored) << "each payment's own document, the one by hand untouched";
    // Payments alike in those too, with more such documents than payments, cannot tell which are
    // their own: they become new documents rather than take one at random.
    const QList<StatementPayment> twins = ParseCsobText(Crlf("h\nDatum zaúčtování: 05.02.2009\nČástka:           -70.00\n"
                                                             "Datum zaúčtování: 05.02.2009\nČástka:           -70.00\n"));
    for (int k = 0; k < 3; ++k)
        Saved(Expense, Bank, 70, QDate(2009, 2, 5));
    const StatementImportResult crowded = ImportStatement(*m_list, twins);
    EXPECT_EQ(crowded.updated, 0);
    EXPECT_EQ(crowded.added, 2);
}

TEST_F(StatementImport, AStatementWithAnUnrecognisedFirstLineStoresNothing)
{
    QByteArray bytes = Fixture("csob.txt");
    bytes.replace("\r\n\r\nDatum za\xFA\xE8tov\xE1n\xED: 03.02.2009", "\r\n\r\nDatum zauctovani: 03.02.2009");
    ASSERT_TRUE(bytes.contains("Datum zauctovani"));
    try {
        ImportStatementFile(*m_list, StatementFormat::CsobText, WriteFile(bytes));
        FAIL() << "the statement was imported without its second payment";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Řádek 12: "))) << e.message().toStdString();
    }
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(m_list->Count(), 0);
}

TEST_F(StatementImport, OneBadPaymentStoresNothing)
{
    QByteArray bytes = Fixture("csob.txt");
    bytes.replace("-350.00", "-35O.00");
    EXPECT_THROW(ImportStatementFile(*m_list, StatementFormat::CsobText, WriteFile(bytes)), AbortError);
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(m_list->Count(), 0);
}

TEST_F(StatementImport, AFailedWriteStoresNothing)
{
    // The database refuses the third payment's amount: the two before it go too.
    Exec(QStringLiteral("CREATE EXCEPTION refused 'refused';"));
    Exec(QStringLiteral("CREATE TRIGGER refuse_amount FOR parval BEFORE INSERT AS BEGIN "
                        "IF (NEW.syspar = 123 AND NEW.valnum = 350) THEN EXCEPTION refused; END;"));
    EXPECT_THROW(ImportStatementFile(*m_list, StatementFormat::CsobText, WriteFile(Fixture("csob.txt"))), AbortError);
    EXPECT_EQ(Documents(), 0);
    EXPECT_EQ(m_list->Count(), 0);
}

TEST_F(StatementImport, RefusesOversizedAndEmptyFiles)
{
    const QString path = ScratchPath() + QStringLiteral("/velky.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(MaxStatementFileSize + 1));
    file.close();
    EXPECT_THROW(ImportStatementFile(*m_list, StatementFormat::CsobText, path), AbortError);
    EXPECT_THROW(ImportStatementFile(*m_list, StatementFormat::CsobInternal, WriteFile("jen hlavička\r\n")), AbortError);
    EXPECT_EQ(Documents(), 0);
}
