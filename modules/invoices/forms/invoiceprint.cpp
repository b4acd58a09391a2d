/*
 * Builds the printed invoice in a report window and the things made from it: the proposed PDF file
 * name, the PDF attached to the invoice, and the correspondence e-mail that carries it.
 * PrintInvoice fills the report band by band: header with invoice, own firm and customer, then one
 * band per line, then VAT rows when the invoice uses VAT, then the totals, the closing text and
 * the issuing user. The helpers in the anonymous namespace format money, unit prices and
 * quantities for those bands. AttachInvoicePdf and NewInvoiceEmail take a PDF that has already
 * been written; the e-mail is left unsaved for the caller to store or show.
 */
#include "modules/invoices/forms/invoiceprint.h"

#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "base/utilities.h"
#include "db/dbmodel.h"
#include "records/storedfiles.h"
#include "shell/forms/frmreport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <map>

namespace beacon {

namespace {

// Amounts as an invoice prints them: two decimals, thousands grouped ("1 211,00").
QString Amount(double amount)
{
    return MoneyText(Money::FromDouble(amount));
}

// A unit price with all its decimals up to four, so that quantity times the printed price gives
// the printed line price ("33,333" × 3 = 100,00); at least two ("33,30").
QString UnitPrice(double price)
{
    const Money exact = Money::FromDouble(price);
    // A price that is a whole number of haléře uses the ordinary money text, so 125.5 prints
    // "125,50". Any other price gets four decimals with the trailing zeros cut, so 12.125 prints
    // "12,125" rather than "12,1250".
    if (exact.Units() % Money::UnitsPerHaler == 0)
        return MoneyText(exact);
    static const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // The Czech locale groups thousands with a no-break space, which is turned into a plain space
    // here to match the amounts.
    QString text = czech.toString(exact.ToDouble(), 'f', 4).replace(QChar(0x00a0), u' ');
    while (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

QString Quantity(double quantity)
{
    static const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // The 'g' format with 12 significant digits prints 4 as "4" and 2.5 as "2,5", with no trailing
    // zeros; it serves both quantities and VAT rates.
    return czech.toString(quantity, 'g', 12).replace(QChar(0x00a0), u' ');
}

// The amounts of the record printed as money instead of the parameter's plain number text.
void MoneyVariables(TFormReport& report, TKobDPHItem& record, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString parameter = QString::fromLatin1(name);
        // Names the record does not carry are skipped, so one name list can serve records that
        // lack some of the amounts.
        if (record.FindParam(parameter))
            report.SetVariable(parameter, Amount(record.NumParam(parameter)));
    }
}

void InvoiceVariables(TFormReport& report, TQDMevifakItem& invoice)
{
    report.SetRecordVariables(invoice);
    // These money texts replace the plain number texts that SetRecordVariables has just set under
    // the same names.
    MoneyVariables(report, invoice, {"cenbez", "cencel", "celdph", "dphzao", "dphz00", "dphz05", "dphz19", "dphd05", "dphd19"});
}

QImage StoredPicture(TQDMParametryItem& record, int kind)
{
    // Returns a null image when the record has no stored file of that kind, or when QImage cannot
    // decode the bytes.
    TQDMstoragItem* file = record.GetFiles().FindByType(kind);
    if (!file)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    file->WriteContentsTo(buffer);
    return QImage::fromData(bytes);
}

} // namespace

void PrintInvoice(TFormReport& report, TQDMevifakItem& invoice)
{
    const bool vat = invoice.UsesVat();
    report.ResetReport();
    report.LoadTemplate(vat ? QStringLiteral("faktura_dph.ar") : QStringLiteral("faktura.ar"));
    // The title also gives the own organisation's variables and its logo.
    report.SetTitle(QStringLiteral("Faktura ") + invoice.TextParam(QStringLiteral("cisfak")));
    TQDMParametryItem* own = ReportOwnOrganisation();

    report.AddBand(QStringLiteral("header"));
    InvoiceVariables(report, invoice);
    if (own)
        report.AddRecordVariables(QStringLiteral("f"), *own);
    TQDMeviorgItem& customer = invoice.GetCustomer();
    // An ident of 0 or less means no customer is chosen, and then no "t" variables are set.
    if (customer.Ident() > 0)
        report.AddRecordVariables(QStringLiteral("t"), customer);
    report.AddBand(QStringLiteral("faktura"));
    report.AddBand(QStringLiteral("h_polozka"));

    Money sum;
    TQDMfakpolList& lines = invoice.GetLines();
    for (int i = 0; i < lines.Count(); ++i) {
        TQDMfakpolItem* line = lines.GetLine(i);
        if (!line)
            continue;
        // The line's plain variables go first, and the formatted values below replace those with
        // the same names before the band is added.
        report.SetRecordVariables(*line);
        const double quantity = line->NumParam(QStringLiteral("mnozst"));
        const double gross = line->NumParam(QStringLiteral("cendph"));
        // A line typed as a gross price alone has no quantity to divide by.
        report.SetVariable(QStringLiteral("cenaks"), Amount(quantity != 0 ? gross / quantity : gross));
        report.SetVariable(QStringLiteral("mnozst"), quantity != 0 ? Quantity(quantity) : QString());
        report.SetVariable(QStringLiteral("cenjed"), quantity != 0 ? UnitPrice(line->NumParam(QStringLiteral("cenjed"))) : QString());
        for (const char* name : {"cenbez", "cendph"})
            report.SetVariable(QString::fromLatin1(name), Amount(line->NumParam(QString::fromLatin1(name))));
        report.AddBand(QStringLiteral("polozka"));
        // "celkem" prints this sum of each line's gross rounded to haléře, not a stored invoice
        // total.
        sum += Money::FromDouble(gross).RoundedToHalere();
    }

    if (vat) {
        // The clears keep the last line's variables and each previous rate row out of the
        // breakdown bands.
        report.ClearVariables();
        report.AddBand(QStringLiteral("h_rozpis"));
        // The rows the totals were counted from, so they add up to what the totals print.
        for (const VatRateRow& row : invoice.LineTotals().rates) {
            report.ClearVariables();
            report.SetVariable(QStringLiteral("sazba"), Quantity(row.rate));
            report.SetVariable(QStringLiteral("zaklad"), MoneyText(row.base));
            report.SetVariable(QStringLiteral("dan"), MoneyText(row.vat));
            report.AddBand(QStringLiteral("rozpis"));
        }
    }
    // Set again because the VAT branch cleared them, and because without VAT the last line's
    // "cenbez" would still be standing.
    InvoiceVariables(report, invoice);
    report.SetVariable(QStringLiteral("celkem"), MoneyText(sum));
    report.AddBand(QStringLiteral("celkem"));

    if (own) {
        // The closing band sees the own firm's parameters under their plain names, without the "f"
        // prefix.
        report.SetRecordVariables(*own);
        report.AddBand(QStringLiteral("dodatek"));
    }

    // The issuing user's fields for the closing band, when the user is known.
    const int issuer = static_cast<int>(invoice.NumParam(QStringLiteral("usride")));
    if (issuer > 0 && invoice.Connection()) {
        TZelSelector s(invoice.Connection());
        s.SQL << QStringLiteral("SELECT * FROM usride WHERE ident=:ident");
        s.GetParams().AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(issuer);
        s.Execute();
        // Variables come only when exactly one user row matches; the password column "usrpwd" is
        // left out and every other column becomes a string field.
        if (s.Rows.Count() == 1) {
            TZelFields user;
            const TZelFields& row = *s.Rows.GetRow(0);
            for (int i = 0; i < row.Count(); ++i)
                if (row.GetField(i)->Name().compare(QLatin1String("usrpwd"), Qt::CaseInsensitive) != 0)
                    user.AddField(row.GetField(i)->Name(), zft_string, row.GetField(i)->GetText());
            report.SetFieldVariables(user);
        }
    }
    if (own)
        report.SetPicture(QStringLiteral("signature"), StoredPicture(*own, Organisation::FileSignature));
}

std::unique_ptr<TFormReport> MakeInvoiceReport(TQDMevifakItem& invoice)
{
    auto report = std::make_unique<TFormReport>();
    PrintInvoice(*report, invoice);
    return report;
}

QString InvoicePdfName(TQDMevifakItem& invoice)
{
    const QString number = invoice.TextParam(QStringLiteral("cisfak")).trimmed();
    // A blank or empty invoice number falls back to "faktura".
    return ReportFileName(number.isEmpty() ? QStringLiteral("faktura") : number, QStringLiteral(".pdf"));
}

void AttachInvoicePdf(TQDMevifakItem& invoice, const QString& pdf)
{
    TZelDBModel* connection = invoice.Connection();
    if (!connection)
        throw AbortError(QStringLiteral("Faktura nemá spojení s databází"));
    // The edit and the save run in one bracket, with the attachment made between BeginEdit and
    // EndEdit.
    RunInBracket(*connection, [&] {
        invoice.BeginEdit();
        invoice.AttachFile(pdf);
        invoice.EndEdit();
        invoice.Save();
    });
}

QString InvoiceMailSubject(const QString& number)
{
    return QStringLiteral("Faktura č.  ") + number;
}

QString InvoiceMailBody(const QString& number)
{
    return QStringLiteral("Dobrý den,\r\n  zasíláme fakturu č. ") + number;
}

TQDMeviposItem& NewInvoiceEmail(TQDMevifakItem& invoice, const QString& pdf, TQDMeviposList& list)
{
    // The list owns the new item; on any exception it is freed from the list and the exception
    // rethrown, so no half-filled letter is left in the list.
    auto* letter = static_cast<TQDMeviposItem*>(list.NewItem());
    try {
        letter->SetModel(list.Connection());
        letter->SetNew(true);
        letter->InitNew();
        letter->BeginEdit();
        const QString number = invoice.TextParam(QStringLiteral("cisfak"));
        const auto set = [letter](const char* name, const QString& text) {
            letter->ParamByName(QString::fromLatin1(name))->GetValueField()->SetText(text);
        };
        TQDMeviorgItem& customer = invoice.GetCustomer();
        set("evifir", QString::number(std::max(customer.Ident(), 0)));
        set("drupos", QString::number(Correspondence::KindEmail));
        set("priode", QString::number(Correspondence::DirectionToSend));
        set("stitek", QString::number(Correspondence::LabelToSend));
        set("subjec", InvoiceMailSubject(number));
        set("descpt", InvoiceMailBody(number));
        // The first contact with a non-blank "firema" becomes the recipient "odesla"; when none
        // has one, "odesla" keeps the value InitNew gave it.
        if (customer.Ident() > 0) {
            TQDMevikonList& contacts = customer.GetContacts();
            for (int i = 0; i < contacts.Count(); ++i) {
                TQDMevikonItem* contact = contacts.GetContact(i);
                TQDMparamsItem* email = contact ? contact->FindParam(QStringLiteral("firema")) : nullptr;
                if (email && !email->GetText().trimmed().isEmpty()) {
                    set("odesla", QString::number(contact->Ident()));
                    break;
                }
            }
        }
        // EndEdit closes the edit without saving; the caller decides whether to store the letter.
        letter->AttachFile(pdf);
        letter->EndEdit();
    } catch (...) {
        list.FreeItem(letter);
        throw;
    }
    return *letter;
}

} // namespace beacon
