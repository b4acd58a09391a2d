#pragma once
// The cash book: the firm's money documents (object type 40, table `penden`, table code 4). A
// document is an income or an expense, paid in cash or through the bank, optionally linked to an
// invoice (`evifak`) and an organisation (`evifir`); its attributes are parameters.
//
// Rules that follow parameter changes: the date booked follows the date sent, choosing the year of
// accounting marks the document posted, a new organisation brings its account number and bank,
// and a typed invoice number finds the invoice it names (exactly one, else none). A posted expense
// without a number gets "D" + the year sent + "-" + its number of the year's series when saved;
// the number keeps every digit past 999.
//
// The balances of the bank and of the cash desk before a day count the posted documents booked
// before it (incomes minus expenses); documents in the recycle group do not count.
//
// TRQMpendenItem is the variant of the worker's cash book: each document names a worker (a
// contact) and a subject, and its amount is the quantity times the price per piece.
#include "paramrecords/paramrecord.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace beacon {

class TQDMeviorgItem;
class TQDMevikonItem;

namespace CashBook {
inline constexpr int ObjectType = 40;
inline constexpr int TableCode = 4;
// Definitions named in statements (here and in the invoices' payments).
inline constexpr int SysparConstantSymbol = 114; // `kssymb`
inline constexpr int SysparSpecificSymbol = 115; // `sssymb`
inline constexpr int SysparAccount = 116;        // `uctcis`
inline constexpr int SysparDirection = 118;      // `privyd`
inline constexpr int SysparPayment = 122;        // `zpupla`
inline constexpr int SysparAmount = 123;         // `castka`
inline constexpr int SysparBooked = 126;         // `datpri`
inline constexpr int SysparPosted = 127;         // `zaucto`
inline constexpr int SysparInvoice = 128;        // `evifak`
inline constexpr int SysparVariableSymbol = 129; // `vssymb`
// `privyd`
inline constexpr int Income = 1;
inline constexpr int Expense = 2;
// `zpupla`
inline constexpr int Cash = 1;
inline constexpr int Bank = 2;
// `zaucto`
inline constexpr int Posted = 1;
inline constexpr int NotPosted = 2;
// The object type of invoices, whose `cisfak` a typed invoice number is looked up in.
inline constexpr int InvoiceObjectType = 50;
} // namespace CashBook

// "D2009-007": the number of a posted expense.
QString ExpenseNumber(int year, qint64 number);

class TQDMpendenItem : public TQDMParametryItem
{
public:
    TQDMpendenItem();
    ~TQDMpendenItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("penden"); }
    // Inherited; `datadd` and `datode` (so `datpri`) := today, `zaucto` := posted.
    void InitNew() override;
    // Inherited; an amount of 0: "zadejte částku".
    void Validate() override;
    // Inherited, then the document's rules.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // The expense number (see above), then the inherited save: the number is written with the row.
    void Save() override;
    void LoadById(int ident) override;

    // The organisation of `evifir`, loaded on the document's connection on first use and again
    // when `evifir` names another; ident -1 when it names none or the load failed.
    TQDMeviorgItem& GetOrganisation();
    // Its name; empty for an ident of 0 or below.
    QString GetOrganisationName();

    // Typed access to the values; an empty value reads as 0 (or a null date).
    double Number(const QString& name);
    int Code(const QString& name) { return static_cast<int>(Number(name)); }
    QDate Date(const QString& name);
    QString Text(const QString& name);
    void SetNumber(const QString& name, double value);
    void SetDate(const QString& name, const QDate& date);
    void SetValueText(const QString& name, const QString& text);

private:
    void FollowInvoiceNumber(const QString& number);
    std::unique_ptr<TQDMeviorgItem> m_organisation;
};

class TQDMpendenList : public TQDMParametryList
{
public:
    TQDMpendenList();
    TQDMpendenItem* GetDocument(int index) const;
    // A new document at the end of the list: on the list's connection, marked new, InitNew.
    TQDMpendenItem& AddDocument();
};

class TRQMpendenItem : public TQDMpendenItem
{
public:
    TRQMpendenItem();
    ~TRQMpendenItem() override;
    // Inherited; no worker: "Není zadaný pracovník"; no subject: "Není zadán předmět".
    void Validate() override;
    // Inherited; a new quantity or price per piece: `castka` := their product rounded to crowns.
    void ParamChanged(TQDMparamsItem& parameter) override;
    void LoadById(int ident) override;
    // The contact of `evikon`, cached as GetOrganisation caches the organisation.
    TQDMevikonItem& GetWorker();

private:
    std::unique_ptr<TQDMevikonItem> m_worker;
};

class TRQMpendenList : public TQDMpendenList
{
public:
    TRQMpendenList();
};

// --- balances -----------------------------------------------------------------------------------

// The sum of the amounts of posted documents of the direction (income or expense) booked before the
// day, paid through the bank (bank true) or any other way (false); 0 when there are none.
double SumPostedBefore(TZelDBModel& connection, int direction, bool bank, const QDate& before);
// Incomes minus expenses through the bank before the day.
double BankBalanceBefore(TZelDBModel& connection, const QDate& before);
// Incomes minus expenses of every other payment method before the day.
double CashBalanceBefore(TZelDBModel& connection, const QDate& before);

// Runs the work in the caller's bracket when the connection is in one, else in a bracket of its
// own (RunInBracket): work that belongs together never commits half of itself.
void RunInCallersBracket(TZelDBModel& connection, const std::function<void()>& work);

// --- transfers ----------------------------------------------------------------------------------

enum class TransferDirection { CashToBank, BankToCash };

// Moves money between the cash desk and the bank: an expense on the side it leaves and an income on
// the side it reaches, both posted, booked and sent on the day, with the note "Převod ". Both
// documents are added to the list and saved in one bracket: either both are stored or neither
// (then both leave the list again). An amount that is not above 0 or a null date: AbortError,
// nothing made.
void MakeTransfer(TQDMpendenList& list, TransferDirection direction, const QDate& day, double amount);
// The amount a user typed for a transfer: a number above 0 ("," or "." as the decimal mark, blanks
// between thousands allowed); AbortError naming the text otherwise.
double ParseTransferAmount(const QString& text);

} // namespace beacon
