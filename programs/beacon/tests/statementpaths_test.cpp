// A bank statement imported from the cash book's "Banka" menu and imported again, walked from the
// main window: its payments that look alike (one day, amount and direction, no variable symbol)
// update the documents the first import made, pair by pair, also beside an alike document typed
// by hand, and a statement with a payment the format does not start is refused whole.
#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/records/cashbook.h"
#include "shell/forms/filterdialogs.h"
#include "programfixture.h"

#include <QFile>
#include <QStringEncoder>

using namespace beacon;
using programtest::ClientOfTheProgram;
using shelltest::UserPath;

namespace {

// Two alike expenses told apart only by their constant symbols and notes, and an income.
const char* const kStatement = "Výpis z účtu 123456789/0300\r\n"
                               "Datum zaúčtování: 02.02.2009\r\n"
                               "Částka:           -100.00\r\n"
                               "KS:               0001\r\n"
                               "Poznámka:         nájem – kancelář\r\n"
                               "\r\n"
                               "Datum zaúčtování: 02.02.2009\r\n"
                               "Částka:           -100.00\r\n"
                               "KS:               0002\r\n"
                               "Poznámka:         nájem – sklad\r\n"
                               "\r\n"
                               "Datum zaúčtování: 03.02.2009\r\n"
                               "Částka:           2500.50\r\n"
                               "VS:               2009001\r\n";

class StatementPaths : public ClientOfTheProgram
{
protected:
    TFrmlpenden& OpenCashBook()
    {
        path->Expect<TFrmlParqry>(UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Peněžní deník")});
        return path->Child<TFrmlpenden>();
    }

    // The statement as the bank writes it, in windows-1250.
    QString StatementFile(const QString& name, const QString& text) const
    {
        const QString file = ScratchPath() + u'/' + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        QStringEncoder cp1250("windows-1250");
        out.write(cp1250.encode(text));
        return file;
    }

    void Import(const QString& file)
    {
        ui->fileToOpen = file;
        path->Menu({QStringLiteral("Banka"), QStringLiteral("ČSOB"), QStringLiteral("ČSOB txt")});
    }

    // Each document's ident, amount, constant symbol and note, as another connection reads them.
    QStringList Documents() const
    {
        return path->Rows(QStringLiteral("SELECT d.ident, a.valnum, k.valstr, n.valtxt FROM penden d "
                                         "JOIN parval a ON a.reftbl = %1 AND a.refeid = d.ident AND a.syspar = %2 "
                                         "LEFT JOIN parval k ON k.reftbl = %1 AND k.refeid = d.ident AND k.syspar = %3 "
                                         "LEFT JOIN parval n ON n.reftbl = %1 AND n.refeid = d.ident "
                                         "AND n.syspar = (SELECT ident FROM syspar WHERE typobj = %4 AND nazpar = 'poznam') "
                                         "ORDER BY d.ident")
                              .arg(CashBook::TableCode)
                              .arg(CashBook::SysparAmount)
                              .arg(CashBook::SysparConstantSymbol)
                              .arg(CashBook::ObjectType));
    }
};

TEST_F(StatementPaths, AStatementImportedAgainUpdatesWhatItsFirstImportMade)
{
    const QString file = StatementFile(QStringLiteral("výpis únor.txt"), QString::fromUtf8(kStatement));
    OpenCashBook();
    Import(file);
    const QStringList first = Documents();
    ASSERT_EQ(first.size(), 3) << first.join(u'\n').toStdString();
    EXPECT_TRUE(first.at(0).endsWith(QStringLiteral("|100|0001|nájem – kancelář"))) << first.at(0).toStdString();
    EXPECT_TRUE(first.at(1).endsWith(QStringLiteral("|100|0002|nájem – sklad"))) << first.at(1).toStdString();

    // Again from a cash book opened anew, then beside an alike expense typed by hand.
    path->CloseChild();
    OpenCashBook();
    Import(file);
    EXPECT_EQ(Documents(), first);
    {
        TQDMpendenItem& byHand = path->Child<TFrmlpenden>().Documents()->AddDocument();
        byHand.BeginEdit();
        byHand.SetNumber(QStringLiteral("privyd"), CashBook::Expense);
        byHand.SetNumber(QStringLiteral("zpupla"), CashBook::Bank);
        byHand.SetNumber(QStringLiteral("castka"), 100);
        byHand.SetDate(QStringLiteral("datode"), QDate(2009, 2, 2));
        byHand.SetDate(QStringLiteral("datpri"), QDate(2009, 2, 2));
        byHand.EndEdit();
        byHand.Save();
    }
    const QStringList withHand = Documents();
    ASSERT_EQ(withHand.size(), 4);
    Import(file);
    EXPECT_EQ(Documents(), withHand) << "each payment updates its own document, the one by hand stays";

    // The first payment's document opened anew holds its own payment.
    const int firstIdent = first.at(0).section(u'|', 0, 0).toInt();
    path->Reopen<TFrmipenden>(CashBook::ObjectType, firstIdent, [](TFrmipenden& window) {
        ASSERT_NE(window.Document(), nullptr);
        EXPECT_EQ(window.Document()->Text(QStringLiteral("kssymb")), QStringLiteral("0001"));
        EXPECT_EQ(window.Document()->Text(QStringLiteral("poznam")), QStringLiteral("nájem – kancelář"));
    });
}

TEST_F(StatementPaths, AStatementWhosePaymentDoesNotStartAsTheFormatSaysIsRefusedWhole)
{
    QString damaged = QString::fromUtf8(kStatement);
    damaged.replace(QStringLiteral("Datum zaúčtování: 03.02.2009"), QStringLiteral("Datum zauctovani: 03.02.2009"));
    OpenCashBook();
    Import(StatementFile(QStringLiteral("poškozený.txt"), damaged));
    EXPECT_EQ(Documents(), QStringList());
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(errors.last.text.contains(QStringLiteral("Řádek 12: "))) << errors.last.text.toStdString();
}

} // namespace
