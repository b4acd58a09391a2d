#pragma once
// The printed invoice and what is made of it: the PDF (for the invoice's stored files and for
// e-mail) and the e-mail itself.
//
// The print fills the report window: template "faktura_dph.ar" for an invoice with VAT breakdown,
// else "faktura.ar"; the own organisation's logo (stored file of kind 5) and signature (kind 6);
// the own firm as variables "f" + parameter, the customer as "t" + parameter; one band per line
// with its price per unit ("cenaks"; a line without quantity shows its gross price there); with
// VAT breakdown one row per VAT rate the lines carry (base and VAT of every rate, also rates
// outside the three stored bases); the totals; the own firm's closing text; the issuing user.
// Every amount prints rounded to haléře as the totals count it (unit prices with the decimals they
// have), so the printed lines, rows and rounding add up to the printed amount to pay.
//
// The e-mail is a correspondence row to send (kind e-mail, label "to send") to the customer's
// first contact with an address, with the PDF as its stored file; the mail service sends it
// through the owner's connector. The PDF for it is written under a safe file name in a private
// temporary folder.
#include <QString>
#include <memory>

namespace beacon {

class TFormReport;
class TQDMevifakItem;
class TQDMeviposItem;
class TQDMeviposList;
class TQDMParametryItem;

// Fills the report (reset first) with the invoice; the own organisation is the report window's.
void PrintInvoice(TFormReport& report, TQDMevifakItem& invoice);
// A new report window filled with the invoice.
std::unique_ptr<TFormReport> MakeInvoiceReport(TQDMevifakItem& invoice);

// The proposed file name of the invoice's PDF: its number made safe as a file name + ".pdf".
QString InvoicePdfName(TQDMevifakItem& invoice);
// Attaches the PDF to the invoice as a stored file and saves the invoice, in one bracket.
void AttachInvoicePdf(TQDMevifakItem& invoice, const QString& pdf);

// The subject and body of the e-mail of an invoice.
QString InvoiceMailSubject(const QString& number);
QString InvoiceMailBody(const QString& number);
// The correspondence e-mail of the invoice with the PDF as its stored file, new in the list (not
// saved): the caller saves it (SaveInBracket) or shows it in its window.
TQDMeviposItem& NewInvoiceEmail(TQDMevifakItem& invoice, const QString& pdf, TQDMeviposList& list);

} // namespace beacon
