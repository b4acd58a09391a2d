#pragma once
// Invoices and their lines.
//
// An invoice (object type 50, table `evifak`, table code 5) is issued to (`drufak` 2) or received
// from (`drufak` 1) an organisation (`odbeid`). Its lines (object type 60, table `fakpol`, table
// code 6) belong to it through `reftyp` (the owner's object type) and `refeid` (its ident); orders
// keep their lines in the same table, so the lines and their totals live in TKobDPHItem, the base
// both share.
//
// Rules that follow parameter changes:
//  - a line: quantity or unit price gives the line price to the haléř (net with VAT breakdown,
//    else gross); net or rate gives the line's VAT and gross; a typed gross gives the net back in
//    whole crowns, the typed gross stays and the rest of it is the line's VAT. A guard keeps each
//    of the two rules from running the other through the value it writes;
//  - the invoice: its VAT totals after every line edit and when `usedph` changes; the date of
//    issue follows the taxable supply, the due date is the supply + 14 days moved to a working
//    day; the variable symbol is the digits of the number.
// A rule writes a value only when it differs, so no rule re-enters itself through an equal value.
//
// Issued invoices take their number on their first save: "F" + the year of issue + "-" + the next
// number of the year's series (all digits, at least three). The numbering series' unique index
// keeps two clients saving at once from taking one number, and the database keeps a register of
// the issued invoices' numbers with a unique index (table `fakreg`, kept by a trigger on the
// values): a second issued invoice with a number another holds is refused, and the numbering steps
// over numbers typed into other invoices. A save that fails leaves the invoice as it was: the
// number it drew goes back with the rolled-back series row, and the invoice forgets it too.
//
// A line's VAT rate is a value of its code list ("Sazby DPH"); a line priced at another rate is
// refused. The totals count the lines in haléře as they print (money rounding), so the amount to
// pay is the sum of the printed prices and the printed rounding.
//
// Amounts are crowns in number parameters; the totals are sums of haléře, exact (money rounding).
#include "modules/money/records/moneyrounding.h"
#include "paramrecords/paramrecord.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace beacon {

class DatabaseError;
class TQDMeviorgItem;
class TQDMfakpolItem;
class TQDMfakpolList;
class TQDMpendenItem;
class TQDMpendenList;

namespace Invoice {
inline constexpr int ObjectType = 50;
inline constexpr int TableCode = 5;
// `drufak`
inline constexpr int KindReceived = 1;
inline constexpr int KindIssued = 2;
// The constant symbol of a new invoice.
inline constexpr const char* DefaultConstantSymbol = "0308";
// Days from the taxable supply to the due date.
inline constexpr int DueDays = 14;
// The unique index of the register of issued invoices' numbers, as the database names it.
inline constexpr const char* NumberIndex = "FAKREG_NUMBER";
} // namespace Invoice

namespace InvoiceLine {
inline constexpr int ObjectType = 60;
inline constexpr int TableCode = 6;
} // namespace InvoiceLine

// The variable symbol of an invoice number: its decimal digits in order ("F2009-007" gives
// "2009007").
QString VariableSymbolOf(const QString& number);
// The number of an issued invoice: "F2009-007", and "F2009-1005" past 999.
QString InvoiceNumber(int year, qint64 number);
// The due date of a taxable supply: 14 days later, moved to the next working day.
QDate DueDateOf(const QDate& supply);
// The ident of the issued invoice that holds the number in the register (0 when none).
int HolderOfNumber(TZelDBModel& connection, const QString& number);

// A record with lines and VAT totals (invoices, orders).
class TKobDPHItem : public TQDMParametryItem
{
public:
    TKobDPHItem();
    ~TKobDPHItem() override;

    // The lines, loaded on first use (nothing is read for a new record); all of them, whoever
    // made them: the record's own rights cover its lines. Their class is the linker's for object
    // type 60 when a linker is set.
    TQDMfakpolList& GetLines();
    bool LinesLoaded() const { return m_lines != nullptr; }
    // Removes a line from the lines (its row goes when the record is saved) and recounts.
    void RemoveLine(TQDMfakpolItem& line);

    // `cencel` := the sum of the lines' gross prices.
    virtual void RecalcTotals();
    // `usedph` = 1.
    virtual bool UsesVat();

    // Inherited; a change of `usedph` recounts the totals.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Drops the loaded lines (they belong to the previous ident), then the inherited load.
    void LoadById(int ident) override;
    // Inherited, then the loaded lines (each takes this record as its owner).
    void Save() override;
    // The lines first, then the inherited delete.
    void Delete() override;

    // A number parameter's value (0 when empty or when the type has no such parameter).
    double NumParam(const QString& name);
    // Writes a number parameter, only when the value differs (an empty one always takes it).
    void SetNumParam(const QString& name, double value);
    QString TextParam(const QString& name);
    // A date parameter's date (a null date when empty).
    QDate DateParam(const QString& name);
    // Writes a date parameter without time, only when the date differs.
    void SetDateParam(const QString& name, const QDate& date);

protected:
    // The line values the totals need.
    std::vector<VatLine> LineValues();

private:
    std::unique_ptr<TQDMfakpolList> m_lines;
};

// A line of an invoice or an order.
class TQDMfakpolItem : public TQDMParametryItem
{
public:
    TQDMfakpolItem();
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("fakpol"); }
    QString GetCaption() override;
    // Inherited; an empty `nazpol`: "zadejte název položky"; a gross price 0: "zadejte alespoň
    // celkovou cenu s DPH"; a VAT rate its code list does not offer: "Sazba DPH 12,5 % není v
    // číselníku sazeb DPH (0, 9, 12, 19, 21 %)."
    void Validate() override;
    // Inherited, then the price rules.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Inherited, then the owning record recounts its totals.
    bool EndEdit() override;
    // `refeid` and `reftyp` := the owning record's ident and object type, then inherited.
    void Save() override;

    // The record the line belongs to (the owner of its list), or nullptr.
    TKobDPHItem* OwningRecord() const;
    // Whether the owning record uses VAT breakdown (true for a line of no record).
    bool OwnerUsesVat() const;

    double NumParam(const QString& name);
    void SetNumParam(const QString& name, double value);

private:
    void CheckRate();
    // Runs a rule's writes with the guard set: the gross a net gives does not give the net back
    // (which would round a net with haléře to whole crowns), and the net a typed gross gives does
    // not overwrite the typed gross.
    void WriteGuarded(const std::function<void()>& write);
    bool m_ruleWriting = false;
};

class TQDMfakpolList : public TQDMParametryList
{
public:
    TQDMfakpolList();
    TQDMfakpolItem* GetLine(int index) const;
};

class TQDMevifakItem : public TKobDPHItem
{
public:
    TQDMevifakItem();
    ~TQDMevifakItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evifak"); }
    // "Faktura " + the number.
    QString GetCaption() override;
    // Inherited; `datadd` and `danpln` := today (the date rules give the date of issue and the due
    // date), `konsym` "0308", `usride` := the logged-in user, an issued invoice with VAT breakdown.
    void InitNew() override;
    // Inherited; no customer: "Nebyl vybrán zákazník"; no line: "Není zadána žádná položka".
    void Validate() override;
    // Inherited, then the date and symbol rules.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // The VAT totals of the lines, stored in the invoice's parameters.
    void RecalcTotals() override;
    // The VAT totals of the lines with the base and VAT of each rate they carry, as the window and
    // the print show them.
    VatTotals LineTotals();
    void LoadById(int ident) override;
    // In one bracket (the caller's when one is open): an issued invoice without number takes the
    // next one of its year, then the inherited save (row, values, lines), then the loaded
    // payments. A failure leaves the number and the variable symbol as they were and raises; a
    // refusal of the database says in Czech why (the statement and the engine's text go to the
    // log).
    void Save() override;

    bool IsIssued();
    // The organisation of `odbeid`, loaded on first use and whenever `odbeid` names another one;
    // ident 0 when the invoice names none, -1 after a failed load (not tried again).
    TQDMeviorgItem& GetCustomer();

    // The cash-book documents that pay the invoice (their `evifak` is its ident), loaded on first
    // use on the invoice's connection; nothing is read for a new invoice.
    TQDMpendenList& GetPayments();
    bool PaymentsLoaded() const { return m_payments != nullptr; }
    // Forgets the loaded payments (the next GetPayments reads them again).
    void DropPayments();

private:
    // The next number of the series of the year of issue that no other invoice holds.
    QString NextInvoiceNumber();
    [[noreturn]] void RaiseSaveFailure(const DatabaseError& e);
    bool m_datesRunning = false;
    std::unique_ptr<TQDMeviorgItem> m_customer;
    std::unique_ptr<TQDMpendenList> m_payments;
};

class TQDMevifakList : public TQDMParametryList
{
public:
    TQDMevifakList();
    TQDMevifakItem* GetInvoice(int index) const;
};

// --- payments -----------------------------------------------------------------------------------

// Which dates a payment document made from an invoice takes, and whether it is posted.
enum class PaymentPrefill
{
    FromList,    // dates of issue; posting as a new document has it
    FromWindow,  // dates of issue; posted in the current year
    FromPayments // due dates; posting as a new document has it
};
// Fills a new cash-book document from the invoice: its number (`cisfak`, `cisdok`), income for an
// issued invoice and expense for a received one, the organisation with its account, the dates,
// the amount to pay, the payment method, the symbols and the link to the invoice.
void FillPaymentDocument(TQDMpendenItem& document, TQDMevifakItem& invoice, PaymentPrefill variant);
// The cash-book documents linked to no invoice whose variable symbol is the invoice's (when it has
// one) or whose amount is the amount to pay (within half a haléř), on the invoice's connection.
// Both are bound values.
std::unique_ptr<TQDMpendenList> FindPaymentCandidates(TQDMevifakItem& invoice);
// Links a document to the invoice (`evifak` and `cisfak`) in its edit bracket; the caller saves.
void LinkPayment(TQDMpendenItem& document, TQDMevifakItem& invoice);

// TQDMevifakList, TQDMevifakItem, TQDMfakpolList and TQDMfakpolItem in the class registry; a second
// call does nothing.
void RegisterInvoiceClasses();

} // namespace beacon
