/*
 * Creates demo invoices for a list of partner idents. Fill builds each DemoInvoice through
 * NewDemoRecord, adds its lines, then validates and saves it. For a paid invoice it also creates a
 * cash book document with FillPaymentDocument, dated on the paid day. FillInvoiceDemo hands the
 * invoice count query and this filling to FillPartnerDemo, whose lambda passes the partner idents
 * to Fill.
 */
#include "modules/invoices/records/invoicedemo.h"

#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/demo.h"

#include "base/utilities.h"
#include "calendar/engine/clock.h"
#include "db/dbmodel.h"
#include "records/recordbase.h"

#include <vector>

namespace beacon {

namespace {

struct DemoLine
{
    const char* text;
    // Written to jedpol as given.
    int unit; // code list 703: 1 ks, 2 hod, 7 paušál
    double rate, quantity, unitPrice;
};

struct DemoInvoice
{
    // Taken modulo the number of partners, so index 2 with two partners names the first one.
    int partner; // index among the partners
    int kind;
    int daysAgo;
    const char* number; // received invoices: the supplier's number
    std::vector<DemoLine> lines;
    int paidDaysAgo; // -1: not paid
};

void Fill(TZelDBModel& connection, int owner, const std::vector<int>& partners)
{
    // Every demo date is counted back from this day.
    const QDate today = CalendarNow().ToDateTime().date();
    const std::vector<DemoInvoice> invoices = {
        {0, Invoice::KindIssued, 40, "", {{"Konzultace – návrh skladového systému", 2, 21, 12, 950}, {"Cestovné", 7, 21, 1, 640}}, 28},
        {1, Invoice::KindIssued, 33, "", {{"Kancelářský papír A4, 500 listů", 1, 21, 40, 109.9},
                                          {"Příručka účetnictví 2024", 1, 12, 2, 489},
                                          {"Doprava", 7, 0, 1, 150}}, 20},
        {0, Invoice::KindIssued, 12, "", {{"Instalace a nastavení serveru", 2, 21, 16, 1100}}, -1},
        {2, Invoice::KindIssued, 4, "", {{"Roční podpora systému", 7, 21, 1, 24000}, {"Školení uživatelů", 2, 21, 6, 800}}, -1},
        {1, Invoice::KindReceived, 25, "2024/0815", {{"Tonery do tiskáren", 1, 21, 6, 1890}}, 15},
        {2, Invoice::KindReceived, 9, "FV-5531", {{"Pronájem školicí místnosti", 7, 21, 1, 3500}, {"Občerstvení", 7, 12, 1, 1200}}, -1},
    };
    auto list = NewSQLObject<TQDMevifakList>();
    list->SetModel(&connection);
    auto payments = NewSQLObject<TQDMpendenList>();
    payments->SetModel(&connection);
    for (const DemoInvoice& data : invoices) {
        auto& invoice = NewDemoRecord<TQDMevifakItem>(*list, owner);
        invoice.SetNumParam(QStringLiteral("odbeid"), partners[size_t(data.partner) % partners.size()]);
        invoice.SetNumParam(QStringLiteral("drufak"), data.kind);
        // The invoice's uhrada takes the cash book's Bank code.
        invoice.SetNumParam(QStringLiteral("uhrada"), CashBook::Bank);
        invoice.SetDateParam(QStringLiteral("danpln"), today.addDays(-data.daysAgo));
        // Only the received invoices carry a supplier's number; issued ones leave cisfak
        // untouched.
        if (*data.number)
            invoice.ParamByName(QStringLiteral("cisfak"))->SetText(QString::fromUtf8(data.number));
        for (const DemoLine& l : data.lines) {
            auto& line = NewDemoRecord<TQDMfakpolItem>(invoice.GetLines(), owner);
            line.ParamByName(QStringLiteral("nazpol"))->SetText(QString::fromUtf8(l.text));
            line.SetNumParam(QStringLiteral("jedpol"), l.unit);
            line.SetNumParam(QStringLiteral("prodph"), l.rate);
            line.SetNumParam(QStringLiteral("mnozst"), l.quantity);
            line.SetNumParam(QStringLiteral("cenjed"), l.unitPrice);
            // Each line is closed before the invoice's own EndEdit.
            line.EndEdit();
        }
        invoice.EndEdit();
        // Validation runs before Save, so a demo invoice that breaks the invoice rules raises
        // before the row is stored.
        invoice.Validate();
        invoice.Save();
        // A paidDaysAgo of 0 or more makes a payment document; -1 makes none.
        if (data.paidDaysAgo >= 0) {
            auto& document = NewDemoRecord<TQDMpendenItem>(*payments, owner);
            // Filled from the saved invoice; sent and booked are then both overwritten with the
            // paid day.
            FillPaymentDocument(document, invoice, PaymentPrefill::FromWindow);
            const QDate paid = today.addDays(-data.paidDaysAgo);
            document.SetDate(QStringLiteral("datode"), paid);
            document.SetDate(QStringLiteral("datpri"), paid);
            // The subject quotes the cisfak the saved invoice holds.
            document.SetValueText(QStringLiteral("subjec"), QStringLiteral("Úhrada faktury ") + invoice.TextParam(QStringLiteral("cisfak")));
            document.EndEdit();
            document.Save();
        }
    }
}

} // namespace

bool FillInvoiceDemo(TZelDBModel& connection, int owner)
{
    return FillPartnerDemo(connection, QStringLiteral("SELECT COUNT(*) AS n FROM evifak"),
                           [&](const std::vector<int>& partners) { Fill(connection, owner, partners); });
}

} // namespace beacon
