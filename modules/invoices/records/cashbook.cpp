/*
 * Implements the cash book's documents, their lists, balances and transfers. TQDMpendenItem reads
 * and writes its parameters by name through Number, Date, Text and the matching setters, and
 * ParamChanged uses those setters to keep dependent parameters in step; TRQMpendenItem adds the
 * worker's checks and computes the amount from quantity and price. Save gives a posted expense a
 * number from the year's series before the inherited save runs. LoadById drops the cached linked
 * records, so CachedRecord reloads them for the new ident. The balance functions sum amounts with
 * one SQL query per direction, and MakeTransfer builds two documents through
 * TQDMpendenList::AddDocument and saves them together through RunInCallersBracket.
 */
#include "modules/invoices/records/cashbook.h"

#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "base/utilities.h"
#include "db/dbmodel.h"
#include "rights/recordrights.h"

#include <cmath>

namespace beacon {

namespace {

// Parameter names as FindParam looks them up; the ParamChanged rules compare a changed parameter's
// name against these same constants.
const QString kDirection = QStringLiteral("privyd");
const QString kNumber = QStringLiteral("cisdok");
const QString kAmount = QStringLiteral("castka");
const QString kPayment = QStringLiteral("zpupla");
const QString kSent = QStringLiteral("datode");
const QString kBooked = QStringLiteral("datpri");
const QString kOrganisation = QStringLiteral("evifir");
const QString kYear = QStringLiteral("evirok");
const QString kPosted = QStringLiteral("zaucto");
const QString kAccount = QStringLiteral("uctcis");
const QString kBankCode = QStringLiteral("uctban");
const QString kInvoiceNumber = QStringLiteral("cisfak");
const QString kInvoice = QStringLiteral("evifak");
const QString kNote = QStringLiteral("poznam");
const QString kEntered = QStringLiteral("datadd");
const QString kWorker = QStringLiteral("evikon");
const QString kSubject = QStringLiteral("subjec");
const QString kQuantity = QStringLiteral("cenmno");
const QString kPiecePrice = QStringLiteral("cenkus");

// Today's date from the format settings as a QDate. InitNew uses it for its dates, and Save uses
// its year for numbering when a document has no sent date.
QDate Today()
{
    return FormatSettings::ToQDate(FormatSettings::Today());
}

// The record of the parameter's ident, loaded on first use and again when the parameter names
// another; ident -1 when it names none or the load failed (not tried again until it changes).
template <class T>
T& CachedRecord(std::unique_ptr<T>& cache, TQDMpendenItem& owner, const QString& parameter)
{
    // The parameter holds a double, so it is rounded to the nearest int: 12.0 gives ident 12, and
    // an empty value gives 0, which is never loaded.
    const int wanted = static_cast<int>(std::lround(owner.Number(parameter)));
    if (cache && (cache->Ident() == wanted || cache->Ident() < 0))
        return *cache;
    // A fresh object replaces the old one, so a record of the previous ident never survives a
    // change. It starts at ident -1, so a skipped or failed load leaves it marked as none.
    cache = NewSQLObject<T>();
    cache->SetModel(owner.Connection());
    cache->SetIdent(-1);
    if (wanted > 0) {
        try {
            cache->LoadById(wanted);
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("Záznam %1 dokladu %2 nelze načíst: %3").arg(wanted).arg(owner.Ident()).arg(e.message()));
            cache->SetIdent(-1);
        }
    }
    return *cache;
}

} // namespace

QString ExpenseNumber(int year, qint64 number)
{
    // Passes the prefix "D" with the year and the series number to FormatDocumentNumber.
    return FormatDocumentNumber(QStringLiteral("D"), year, number);
}

// ------------------------------------------------------------------------------------------------
// TQDMpendenItem

TQDMpendenItem::TQDMpendenItem() = default;
TQDMpendenItem::~TQDMpendenItem() = default;

void TQDMpendenItem::Create(TSQLObject* owner)
{
    // The base creation runs first, then the record is tied to the cash book's object type 40 and
    // table code 4.
    TQDMParametryItem::Create(owner);
    SetObjectType(CashBook::ObjectType);
    SetTableCode(CashBook::TableCode);
}

double TQDMpendenItem::Number(const QString& name)
{
    // A parameter the document lacks, a missing value field and an empty value all read as 0.0, so
    // callers cannot tell them apart; Validate and the worker check treat an unset value as 0 this
    // way.
    const TQDMparamsItem* parameter = FindParam(name);
    const TZelField* value = parameter ? parameter->GetValueField() : nullptr;
    return value && !value->IsEmpty() ? value->GetAsFloat() : 0.0;
}

QDate TQDMpendenItem::Date(const QString& name)
{
    // Missing or empty values give a null QDate, which compares equal to another null date;
    // SetDate relies on that to skip clearing an already empty date.
    const TQDMparamsItem* parameter = FindParam(name);
    const TZelField* value = parameter ? parameter->GetValueField() : nullptr;
    return value && !value->IsEmpty() ? FormatSettings::ToQDate(value->GetAsDate()) : QDate();
}

QString TQDMpendenItem::Text(const QString& name)
{
    TQDMparamsItem* parameter = FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

void TQDMpendenItem::SetNumber(const QString& name, double value)
{
    // Writes only when the field is empty or holds a different number, so setting an unchanged
    // value leaves the field untouched; an absent parameter is ignored.
    TQDMparamsItem* parameter = FindParam(name);
    TZelField* field = parameter ? parameter->GetValueField() : nullptr;
    if (field && (field->IsEmpty() || field->GetAsFloat() != value))
        field->SetAsFloat(value);
}

void TQDMpendenItem::SetDate(const QString& name, const QDate& date)
{
    TQDMparamsItem* parameter = FindParam(name);
    TZelField* field = parameter ? parameter->GetValueField() : nullptr;
    // Both sides go through Date, so setting a null date on an empty field, or the same day again,
    // writes nothing.
    if (!field || Date(name) == date)
        return;
    // A null date clears the field by writing empty text, which Date and Number then read as
    // empty.
    if (date.isValid())
        field->SetAsDate(FormatSettings::FromQDate(date));
    else
        field->SetText(QString());
}

void TQDMpendenItem::SetValueText(const QString& name, const QString& text)
{
    TQDMparamsItem* parameter = FindParam(name);
    TZelField* field = parameter ? parameter->GetValueField() : nullptr;
    // The text is compared first, so an unchanged text is not written again; absent parameters are
    // ignored.
    if (field && field->GetText() != text)
        field->SetText(text);
}

void TQDMpendenItem::InitNew()
{
    // The base defaults come first, and the cash book's dates and posted flag are written after
    // them.
    TQDMParametryItem::InitNew();
    SetDate(kEntered, Today());
    SetDate(kSent, Today());
    SetNumber(kPosted, CashBook::Posted);
}

void TQDMpendenItem::Validate()
{
    TQDMParametryItem::Validate();
    // Number reads an empty or missing amount as 0, so both fail here just as an explicit 0 does;
    // any non-zero amount, negative included, passes.
    if (Number(kAmount) == 0.0)
        throw AbortError(Translate(QStringLiteral("penden_enter_amount"), QStringLiteral("zadejte částku")));
}

void TQDMpendenItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    // Each branch handles one parameter name; other names get only the base handling.
    if (name == kSent) {
        // Booked follows sent. Changing sent to a day writes that day to booked, and clearing sent
        // clears booked through SetDate's null-date branch.
        SetDate(kBooked, Date(kSent));
    } else if (name == kYear) {
        SetNumber(kPosted, CashBook::Posted);
    } else if (name == kOrganisation) {
        // Only a loaded organisation (ident above 0) brings its values; with no organisation or a
        // failed load, account and bank keep what they had. A loaded organisation lacking either
        // parameter clears the matching document value.
        TQDMeviorgItem& organisation = GetOrganisation();
        if (organisation.Ident() > 0) {
            const TQDMparamsItem* account = organisation.FindParam(kAccount);
            const TQDMparamsItem* bank = organisation.FindParam(kBankCode);
            SetValueText(kAccount, account ? account->GetValueField()->GetText() : QString());
            SetValueText(kBankCode, bank ? bank->GetValueField()->GetText() : QString());
        }
    } else if (name == kInvoiceNumber) {
        // Surrounding blanks are dropped, so " F17 " is looked up as F17.
        FollowInvoiceNumber(parameter.GetText().trimmed());
    }
}

// The invoice whose number is the text; none unless exactly one invoice has it.
void TQDMpendenItem::FollowInvoiceNumber(const QString& number)
{
    // Stays 0 for an empty number or a document without a connection, and the link is then cleared
    // below.
    int invoice = 0;
    if (!number.isEmpty() && Connection()) {
        TZelSelector s(Connection());
        // Invoices are found through their parameter values: the definition named cisfak of the
        // invoice object type, with a stored string equal to the number. refeid is the invoice's
        // ident.
        s.SQL << QStringLiteral("SELECT p.refeid FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                "WHERE d.typobj = :typobj AND d.nazpar = 'cisfak' AND p.valstr = :cisfak");
        s.GetParams().AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(CashBook::InvoiceObjectType);
        s.GetParams().AddField(QStringLiteral("cisfak"), zft_string)->SetAsString(number);
        s.Execute();
        // Exactly one match links that invoice. None, or several (two invoices sharing F17), leave
        // the link cleared rather than picking one.
        if (s.Rows.Count() == 1)
            invoice = s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
    }
    // Clearing writes empty text, so a previously linked invoice is dropped once the number no
    // longer names exactly one invoice.
    if (invoice > 0)
        SetNumber(kInvoice, invoice);
    else
        SetValueText(kInvoice, QString());
}

void TQDMpendenItem::Save()
{
    // All four conditions must hold: posted (Code truncates the stored number), an expense, no
    // number yet, and a connection for the series. Incomes and unposted expenses keep whatever
    // number they have, and a number already present is never replaced.
    if (Code(kPosted) == CashBook::Posted && Code(kDirection) == CashBook::Expense && Text(kNumber).trimmed().isEmpty()
        && Connection()) {
        // A document without a sent date is numbered in today's year. One sent on any day of year
        // Y takes the next number of Y's series, and ExpenseNumber joins that number with Y.
        const QDate sent = Date(kSent).isValid() ? Date(kSent) : Today();
        auto series = NewSQLObject<TQDMcisporItem>();
        series->SetModel(Connection());
        // The number is drawn from the series for the cash book's object type before the inherited
        // save writes the row.
        const int number = series->NextNumber(sent.year(), 0, CashBook::ObjectType);
        SetValueText(kNumber, ExpenseNumber(sent.year(), number));
    }
    TQDMParametryItem::Save();
}

void TQDMpendenItem::LoadById(int ident)
{
    // Drops the cached organisation before loading, so the next GetOrganisation starts from an
    // empty cache and loads this document's evifir.
    m_organisation.reset();
    TQDMParametryItem::LoadById(ident);
}

TQDMeviorgItem& TQDMpendenItem::GetOrganisation()
{
    return CachedRecord(m_organisation, *this, kOrganisation);
}

QString TQDMpendenItem::GetOrganisationName()
{
    TQDMeviorgItem& organisation = GetOrganisation();
    // An organisation that is not loaded gives an empty name rather than whatever its object
    // holds.
    return organisation.Ident() > 0 ? organisation.GetName() : QString();
}

// ------------------------------------------------------------------------------------------------
// TQDMpendenList

TQDMpendenList::TQDMpendenList()
{
    SetTableName(QStringLiteral("penden"));
    // Every item NewItem makes for this list is then a TQDMpendenItem or, in TRQMpendenList, a
    // subclass of it, which AddDocument's static_cast depends on.
    SetItemClass<TQDMpendenItem>();
    SetObjectType(CashBook::ObjectType);
}

TQDMpendenItem* TQDMpendenList::GetDocument(int index) const
{
    // dynamic_cast gives nullptr for an item that is not a TQDMpendenItem.
    return dynamic_cast<TQDMpendenItem*>(GetItem(index));
}

TQDMpendenItem& TQDMpendenList::AddDocument()
{
    auto* document = static_cast<TQDMpendenItem*>(NewItem());
    // The connection and the new flag are set before InitNew, so the defaults are written to a
    // record already marked new and on the list's connection.
    document->SetModel(Connection());
    document->SetNew(true);
    document->InitNew();
    return *document;
}

// ------------------------------------------------------------------------------------------------
// The worker's variant

TRQMpendenItem::TRQMpendenItem() = default;
TRQMpendenItem::~TRQMpendenItem() = default;

void TRQMpendenItem::Validate()
{
    // The base checks run first, so a missing amount is reported before a missing worker or
    // subject.
    TQDMpendenItem::Validate();
    // An empty worker reads as 0 and fails like an explicit 0.
    if (Number(kWorker) == 0.0)
        throw AbortError(Translate(QStringLiteral("penden_no_worker"), QStringLiteral("Není zadaný pracovník")));
    // A subject made only of blanks counts as missing.
    if (Text(kSubject).trimmed().isEmpty())
        throw AbortError(Translate(QStringLiteral("penden_no_subject"), QStringLiteral("Není zadán předmět")));
}

void TRQMpendenItem::ParamChanged(TQDMparamsItem& parameter)
{
    // The document's own rules run first; this variant only adds the amount.
    TQDMpendenItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    // A change to either factor recomputes the amount from both current values, with an empty one
    // counting as 0. For example, 3 pieces at 12.25 give 36.75, which is stored as 37. The product
    // is taken in long double before rounding.
    if (name == kQuantity || name == kPiecePrice)
        SetNumber(kAmount, static_cast<double>(RoundHalfAway(static_cast<long double>(Number(kPiecePrice)) * Number(kQuantity))));
}

void TRQMpendenItem::LoadById(int ident)
{
    // Drops the cached worker; the base LoadById then drops the organisation.
    m_worker.reset();
    TQDMpendenItem::LoadById(ident);
}

TQDMevikonItem& TRQMpendenItem::GetWorker()
{
    return CachedRecord(m_worker, *this, kWorker);
}

TRQMpendenList::TRQMpendenList()
{
    SetItemClass<TRQMpendenItem>();
}

// ------------------------------------------------------------------------------------------------
// Balances

double SumPostedBefore(TZelDBModel& connection, int direction, bool bank, const QDate& before)
{
    TZelSelector s(&connection);
    // Each .arg fills the lowest remaining marker, so the ten arguments must follow %1 to %10:
    // table code, amount definition, recycle group, then the definitions and values for booked,
    // direction, posted and payment. The sysgrp test keeps documents with no group, since a plain
    // <> against NULL is never true. With bank false the payment must be anything but Bank.
    s.SQL << QStringLiteral(
                 "SELECT SUM(a.valnum) AS soucet FROM parval a JOIN penden d ON d.ident = a.refeid "
                 "WHERE a.reftbl = %1 AND a.syspar = %2 AND (d.sysgrp IS NULL OR d.sysgrp <> %3) "
                 "AND a.refeid IN (SELECT refeid FROM parval WHERE reftbl = %1 AND syspar = %4 AND valdat < :before) "
                 "AND a.refeid IN (SELECT refeid FROM parval WHERE reftbl = %1 AND syspar = %5 AND valnum = :direction) "
                 "AND a.refeid IN (SELECT refeid FROM parval WHERE reftbl = %1 AND syspar = %6 AND valnum = %7) "
                 "AND a.refeid IN (SELECT refeid FROM parval WHERE reftbl = %1 AND syspar = %8 AND valnum %9 %10)")
                 .arg(CashBook::TableCode)
                 .arg(CashBook::SysparAmount)
                 .arg(kRecycleGroup)
                 .arg(CashBook::SysparBooked)
                 .arg(CashBook::SysparDirection)
                 .arg(CashBook::SysparPosted)
                 .arg(CashBook::Posted)
                 .arg(CashBook::SysparPayment)
                 .arg(bank ? QStringLiteral("=") : QStringLiteral("<>"))
                 .arg(CashBook::Bank);
    // The day is compared with <, so a document booked on the day itself does not count.
    s.GetParams().AddField(QStringLiteral("before"), zft_date)->SetAsDate(FormatSettings::FromQDate(before));
    s.GetParams().AddField(QStringLiteral("direction"), zft_integer)->SetAsInteger(direction);
    s.Execute();
    // SUM over no matching rows returns one row holding NULL, which reads as 0.0 below; a missing
    // row gives 0.0 as well.
    if (s.Rows.Count() == 0)
        return 0.0;
    const TZelField* sum = s.Rows.GetRow(0)->GetField(0);
    return sum && !sum->IsEmpty() ? sum->GetAsFloat() : 0.0;
}

double BankBalanceBefore(TZelDBModel& connection, const QDate& before)
{
    // Posted bank incomes of 500 and expenses of 200 give 300; the result can be negative.
    return SumPostedBefore(connection, CashBook::Income, true, before)
           - SumPostedBefore(connection, CashBook::Expense, true, before);
}

double CashBalanceBefore(TZelDBModel& connection, const QDate& before)
{
    // The same difference over documents whose payment is set to anything other than Bank.
    return SumPostedBefore(connection, CashBook::Income, false, before)
           - SumPostedBefore(connection, CashBook::Expense, false, before);
}

// ------------------------------------------------------------------------------------------------
// Transfers

void RunInCallersBracket(TZelDBModel& connection, const std::function<void()>& work)
{
    // Inside an open transaction the work runs directly and joins the caller's commit or rollback;
    // otherwise RunInBracket gives it a bracket of its own.
    if (connection.InTransaction())
        work();
    else
        RunInBracket(connection, work);
}

double ParseTransferAmount(const QString& text)
{
    QString cleaned = text.trimmed();
    // Blanks and non-breaking spaces between thousands are removed and a point becomes a comma, so
    // "1 250.50" becomes "1250,50" before the format settings parse it.
    cleaned.remove(QLatin1Char(' '));
    cleaned.remove(QChar(0x00A0));
    cleaned.replace(QLatin1Char('.'), QLatin1Char(','));
    double amount = 0.0;
    // Empty text, text that does not parse, infinity or NaN, zero and negatives all raise the same
    // AbortError, quoting the text as typed.
    if (cleaned.isEmpty() || !Fmt().TryStrToFloat(cleaned, amount) || !std::isfinite(amount) || amount <= 0.0)
        throw AbortError(QStringLiteral("Částka převodu \"%1\" není kladné číslo.").arg(text));
    return amount;
}

void MakeTransfer(TQDMpendenList& list, TransferDirection direction, const QDate& day, double amount)
{
    // Checked before any document is made, so a bad amount or date leaves the list unchanged.
    if (!std::isfinite(amount) || amount <= 0.0)
        throw AbortError(QStringLiteral("Částka převodu musí být kladná."));
    if (!day.isValid())
        throw AbortError(QStringLiteral("Zadejte datum převodu."));
    // A missing connection raises std::logic_error rather than AbortError, before any document is
    // added.
    if (!list.Connection())
        throw std::logic_error("the cash book list has no connection");
    const bool toBank = direction == TransferDirection::CashToBank;
    // The expense is always the first side and the income the second. CashToBank gives an expense
    // paid in cash and an income paid to the bank; BankToCash gives the reverse.
    const struct
    {
        int direction;
        int payment;
    } sides[] = {{CashBook::Expense, toBank ? CashBook::Cash : CashBook::Bank},
                 {CashBook::Income, toBank ? CashBook::Bank : CashBook::Cash}};
    std::vector<TQDMpendenItem*> made;
    try {
        for (const auto& side : sides) {
            TQDMpendenItem& document = list.AddDocument();
            // Recorded before it is filled, so a throw while filling still frees this document in
            // the catch below.
            made.push_back(&document);
            document.BeginEdit();
            // Posted, both dates, direction, amount and payment are all written explicitly, so the
            // documents do not rest on InitNew's defaults.
            document.SetNumber(kPosted, CashBook::Posted);
            document.SetValueText(kNote, QStringLiteral("Převod "));
            document.SetDate(kSent, day);
            document.SetDate(kBooked, day);
            document.SetNumber(kDirection, side.direction);
            document.SetNumber(kAmount, amount);
            document.SetNumber(kPayment, side.payment);
            document.EndEdit();
        }
        // Both saves run in one bracket, so the two documents commit or roll back together with
        // the bracket they run in.
        RunInCallersBracket(*list.Connection(), [&] {
            for (TQDMpendenItem* document : made)
                document->Save();
        });
    } catch (...) {
        // Every document made so far leaves the list again before the exception is rethrown.
        for (TQDMpendenItem* document : made)
            list.FreeItem(document);
        throw;
    }
}

} // namespace beacon
