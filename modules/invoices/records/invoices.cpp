/*
 * Keeps invoices and their lines consistent while they are edited and saved, and links them to
 * cash-book payments. A line's parameter changes run price rules that derive net, VAT and gross
 * from one another, then its EndEdit makes the owning record recount its totals. TKobDPHItem holds
 * the lines list lazily and owns it, which is how a line finds its record through the list's
 * owner. On save, the record's row is written before its lines so they can copy its ident. Issued
 * invoices draw their number inside the save's bracket and give it back on failure. The free
 * functions prefill, find and link cash-book documents through the `parval` rows.
 */
#include "modules/invoices/records/invoices.h"

#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/linkedclasses.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/utilities.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "db/dbmodel.h"
#include "linker/classregistry.h"

#include <QStringList>

#include <cmath>

namespace beacon {

namespace {

// How many numbers of a series that other invoices already hold (typed by hand) the numbering
// steps over before it gives up.
constexpr int kMaxNumbersSkipped = 1000;

// Invoice parameters.
const QString kNumber = QStringLiteral("cisfak");
const QString kKind = QStringLiteral("drufak");
const QString kCustomer = QStringLiteral("odbeid");
const QString kSupply = QStringLiteral("danpln");
const QString kIssue = QStringLiteral("datvys");
const QString kDue = QStringLiteral("datspl");
const QString kEntered = QStringLiteral("datadd");
const QString kConstant = QStringLiteral("konsym");
const QString kVariable = QStringLiteral("varsym");
const QString kUsesVat = QStringLiteral("usedph");
const QString kIssuer = QStringLiteral("usride");
const QString kToPay = QStringLiteral("cencel");
// Line parameters (cenbez is also the invoice's net sum).
const QString kText = QStringLiteral("nazpol");
const QString kQuantity = QStringLiteral("mnozst");
const QString kUnitPrice = QStringLiteral("cenjed");
const QString kRate = QStringLiteral("prodph");
const QString kNet = QStringLiteral("cenbez");
const QString kVat = QStringLiteral("hoddph");
const QString kGross = QStringLiteral("cendph");

// The value field of a named parameter, or nullptr when the record's type has no such parameter;
// the helpers below all go through it.
TZelField* ValueOf(TQDMParametryItem& record, const QString& name)
{
    TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? parameter->GetValueField() : nullptr;
}

// Empty and missing both read as 0, so a caller cannot tell an empty amount from a zero one.
double Number(TQDMParametryItem& record, const QString& name)
{
    const TZelField* value = ValueOf(record, name);
    return value && !value->IsEmpty() ? value->GetAsFloat() : 0;
}

// Writes only a different value: a rule that writes its own parameter, or one that a rule of the
// written parameter writes back, stops at the first equal value.
void WriteNumber(TQDMParametryItem& record, const QString& name, double number)
{
    TZelField* value = ValueOf(record, name);
    if (!value)
        return;
    // An empty field always takes the value, even 0, so a first write of 0 still fills it.
    if (!value->IsEmpty() && value->GetAsFloat() == number)
        return;
    value->SetAsFloat(number);
}

// The date comes from the calendar engine's clock, not straight from the system clock.
QDate Today()
{
    return CalendarNow().ToDateTime().date();
}

} // namespace

QString VariableSymbolOf(const QString& number)
{
    QString digits;
    // Only ASCII digits are kept; letters, dashes and other digit scripts are dropped, and a
    // number with no digits gives an empty symbol.
    for (const QChar c : number)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

QString InvoiceNumber(int year, qint64 number)
{
    return FormatDocumentNumber(QStringLiteral("F"), year, number);
}

QDate DueDateOf(const QDate& supply)
{
    // An invalid supply date gives a null date rather than a due date computed from nothing.
    return supply.isValid() ? NextWorkingDay(supply.addDays(Invoice::DueDays)) : QDate();
}

// ------------------------------------------------------------------------------------------------
// TKobDPHItem

TKobDPHItem::TKobDPHItem() = default;
TKobDPHItem::~TKobDPHItem() = default;

double TKobDPHItem::NumParam(const QString& name)
{
    return Number(*this, name);
}

void TKobDPHItem::SetNumParam(const QString& name, double value)
{
    WriteNumber(*this, name, value);
}

QString TKobDPHItem::TextParam(const QString& name)
{
    const TQDMparamsItem* parameter = FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

QDate TKobDPHItem::DateParam(const QString& name)
{
    const TZelField* value = ValueOf(*this, name);
    // A missing parameter and an empty one both give a null QDate, which the date rules treat as
    // "no date".
    if (!value || value->IsEmpty())
        return {};
    return FormatSettings::ToQDate(value->GetAsDate());
}

void TKobDPHItem::SetDateParam(const QString& name, const QDate& date)
{
    TZelField* value = ValueOf(*this, name);
    if (!value)
        return;
    if (!date.isValid()) {
        if (!value->IsEmpty())
            value->Clear();
        return;
    }
    // The wanted value is the date alone, so a stored value that carries a time differs and is
    // rewritten without it.
    const double wanted = FormatSettings::FromQDate(date);
    if (!value->IsEmpty() && value->GetAsDateTime() == wanted)
        return;
    value->SetAsDateTime(wanted);
}

TQDMfakpolList& TKobDPHItem::GetLines()
{
    if (m_lines)
        return *m_lines;
    // Created with this record as owner: a line reaches its record through the list's owner
    // (OwningRecord), so the price rules and EndEdit depend on this.
    auto list = NewSQLObject<TQDMfakpolList>(this);
    list->SetModel(Connection());
    // The lines are part of the record: whoever may read it sees all of them, whoever made them.
    list->SetShowAll(true);
    list->SetItemClass(LinkedItemClass(InvoiceLine::ObjectType, [] {
        return std::unique_ptr<TSQLItemObject>(std::make_unique<TQDMfakpolItem>());
    }));
    // A new or unsaved record has no rows to read, so its list starts empty and only collects the
    // lines added to it.
    if (!IsNew() && Ident() > 0 && Connection()) {
        list->GetParamFields().AddField(QStringLiteral("reftyp"), zft_integer)->SetAsInteger(ObjectType());
        list->GetParamFields().AddField(QStringLiteral("refeid"), zft_integer)->SetAsInteger(Ident());
        list->LoadSQL(QStringLiteral("SELECT * FROM fakpol WHERE reftyp=:reftyp AND refeid=:refeid ORDER BY ident"));
    }
    m_lines = std::move(list);
    return *m_lines;
}

void TKobDPHItem::RemoveLine(TQDMfakpolItem& line)
{
    // The line leaves the list at once but its row is only deleted by the list's Save; the totals
    // are recounted from the lines that remain.
    line.Remove();
    RecalcTotals();
}

std::vector<VatLine> TKobDPHItem::LineValues()
{
    std::vector<VatLine> values;
    TQDMfakpolList& lines = GetLines();
    for (int i = 0; i < lines.Count(); ++i) {
        TQDMfakpolItem* line = lines.GetLine(i);
        // A row whose class is not TQDMfakpolItem (a linker class that does not derive from it) is
        // skipped and adds nothing to the totals.
        if (line)
            values.push_back({line->NumParam(kNet), line->NumParam(kRate), line->NumParam(kGross)});
    }
    return values;
}

void TKobDPHItem::RecalcTotals()
{
    Money sum;
    for (const VatLine& line : LineValues())
        sum += Money::FromDouble(line.cendph).RoundedToHalere();
    SetNumParam(kToPay, sum.ToDouble());
}

bool TKobDPHItem::UsesVat()
{
    // Only exactly 1 counts; an empty parameter reads 0 and means no VAT breakdown.
    return Number(*this, kUsesVat) == 1;
}

void TKobDPHItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    if (parameter.GetName() == kUsesVat)
        RecalcTotals();
}

void TKobDPHItem::LoadById(int ident)
{
    // Dropped before the load so a later GetLines reads the lines of the new ident, not those of
    // the record held before.
    m_lines.reset();
    TQDMParametryItem::LoadById(ident);
}

void TKobDPHItem::Save()
{
    // The record's own save comes first so a new record has its ident before the lines copy it
    // into `refeid`.
    TQDMParametryItem::Save();
    if (!m_lines)
        return;
    // New lines first, in the order they were entered, so that their idents keep that order for
    // the next load and the print; then the list writes its changed and removed lines.
    for (int i = 0; i < m_lines->Count(); ++i) {
        TQDMfakpolItem* line = m_lines->GetLine(i);
        if (line && line->IsNew())
            line->Save();
    }
    m_lines->Save();
}

void TKobDPHItem::Delete()
{
    if (!IsNew() && Ident() > 0 && Connection()) {
        // Every line, also one the current user may not read: a line cannot outlive its record.
        auto lines = NewSQLObject<TQDMfakpolList>();
        lines->SetModel(Connection());
        lines->SetShowAll(true);
        lines->GetParamFields().AddField(QStringLiteral("reftyp"), zft_integer)->SetAsInteger(ObjectType());
        lines->GetParamFields().AddField(QStringLiteral("refeid"), zft_integer)->SetAsInteger(Ident());
        lines->TSQLListObject::LoadSQL(QStringLiteral("SELECT * FROM fakpol WHERE reftyp=:reftyp AND refeid=:refeid"));
        // Deleted row by row through the item objects, so each line runs its own delete rather
        // than one bulk statement.
        for (int i = 0; i < lines->Count(); ++i)
            lines->GetItem(i)->Delete();
        m_lines.reset();
    }
    // The record's own row goes last, after every row that points at it.
    TQDMParametryItem::Delete();
}

// ------------------------------------------------------------------------------------------------
// TQDMfakpolItem

TQDMfakpolItem::TQDMfakpolItem() = default;

void TQDMfakpolItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    // The object type and table code are set after the inherited Create so they replace whatever
    // the base set.
    SetObjectType(InvoiceLine::ObjectType);
    SetTableCode(InvoiceLine::TableCode);
}

QString TQDMfakpolItem::GetCaption()
{
    const TQDMparamsItem* text = FindParam(kText);
    return text ? text->GetText() : QString();
}

double TQDMfakpolItem::NumParam(const QString& name)
{
    return Number(*this, name);
}

void TQDMfakpolItem::SetNumParam(const QString& name, double value)
{
    WriteNumber(*this, name, value);
}

TKobDPHItem* TQDMfakpolItem::OwningRecord() const
{
    TSQLObject* list = OwnerList();
    return list ? dynamic_cast<TKobDPHItem*>(list->Owner()) : nullptr;
}

bool TQDMfakpolItem::OwnerUsesVat() const
{
    TKobDPHItem* record = OwningRecord();
    // A line outside any record behaves as if the record used VAT, so its price rule writes the
    // net.
    return !record || record->UsesVat();
}

void TQDMfakpolItem::Validate()
{
    TQDMParametryItem::Validate();
    const TQDMparamsItem* text = FindParam(kText);
    if (!text || text->GetText().trimmed().isEmpty())
        throw AbortError(Translate(QStringLiteral("enter_item_name"), QStringLiteral("zadejte název položky")));
    // A line may have a zero net or quantity, but it must carry a gross price; this is the amount
    // the totals add up.
    if (NumParam(kGross) == 0)
        throw AbortError(Translate(QStringLiteral("enter_total_price"), QStringLiteral("zadejte alespoň celkovou cenu s DPH")));
    CheckRate();
}

void TQDMfakpolItem::CheckRate()
{
    TQDMparamsItem* rate = FindParam(kRate);
    const TZelField* value = rate ? rate->GetValueField() : nullptr;
    // An empty rate is accepted here; only a rate that is filled in must be in the code list.
    if (!value || value->IsEmpty())
        return;
    const double percent = value->GetAsFloat();
    TParamValueList* rates = rate->ValueList();
    // The rate must be a whole number within ±1000 before it is cast to int for the code list
    // look-up; for example 21 passes when the list has a caption for 21, while 12.5 fails the
    // whole-number test and falls through to the error.
    if (rates && percent == std::trunc(percent) && std::fabs(percent) <= 1000 && !rates->CaptionOf(int(percent)).isEmpty())
        return;
    QStringList offered;
    // The error lists the `cisval` of every row of the code list, so the user sees which rates are
    // allowed.
    if (TSQLListObject* rows = rates ? rates->Rows() : nullptr) {
        for (int i = 0; i < rows->Count(); ++i) {
            if (const TZelField* number = rows->GetItem(i)->FieldByName(QStringLiteral("cisval")))
                offered << number->GetText();
        }
    }
    throw AbortError(QStringLiteral("Sazba DPH %1 % není v číselníku sazeb DPH%2.")
                         .arg(Fmt().FloatToStr(percent),
                              offered.isEmpty() ? QString() : QStringLiteral(" (%1 %)").arg(offered.join(QStringLiteral(", ")))));
}

void TQDMfakpolItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    // The price goes to the net with VAT breakdown and to the gross without it; that write runs
    // the net or gross rule below in turn, unguarded.
    if (name == kUnitPrice || name == kQuantity) {
        const double price = LinePrice(NumParam(kUnitPrice), NumParam(kQuantity));
        SetNumParam(OwnerUsesVat() ? kNet : kGross, price);
    } else if (name == kRate || name == kNet) {
        // The VAT is always rewritten from the net and rate, including while the gross rule below
        // is writing the net.
        const double vat = LineVat(NumParam(kNet), NumParam(kRate));
        SetNumParam(kVat, vat);
        if (!m_ruleWriting)
            WriteGuarded([&] { SetNumParam(kGross, RoundToHalere(static_cast<long double>(NumParam(kNet)) + vat)); });
    } else if (name == kGross && !m_ruleWriting) {
        // The order matters: writing the net runs the net rule, which sets the VAT from LineVat,
        // so the VAT line that follows must come after it to leave gross minus net.
        WriteGuarded([&] {
            SetNumParam(kNet, NetFromGross(NumParam(kGross), NumParam(kRate)));
            // The typed gross stays, so the line's VAT is what the gross holds beyond the net: the
            // line adds up as it prints (1000 at 21 %: 826 + 174), also when the net did not
            // change (a gross moved within a crown).
            SetNumParam(kVat, RoundToHalere(static_cast<long double>(NumParam(kGross)) - NumParam(kNet)));
        });
    }
}

void TQDMfakpolItem::WriteGuarded(const std::function<void()>& write)
{
    // The flag is cleared on both paths, and an exception still propagates, so a failed rule does
    // not leave later rules switched off.
    m_ruleWriting = true;
    try {
        write();
    } catch (...) {
        m_ruleWriting = false;
        throw;
    }
    m_ruleWriting = false;
}

bool TQDMfakpolItem::EndEdit()
{
    const bool result = TQDMParametryItem::EndEdit();
    // Not while the lines are being read: the stored totals are those of the stored lines.
    TKobDPHItem* record = OwningRecord();
    // LinesLoaded is checked so a line saved on its own does not make the record read its lines
    // just to recount.
    if (record && !IsLoading() && record->LinesLoaded())
        record->RecalcTotals();
    return result;
}

void TQDMfakpolItem::Save()
{
    // A line with no owning record keeps whatever `refeid` and `reftyp` its row already has.
    if (TKobDPHItem* record = OwningRecord()) {
        TZelField* ident = FieldByName(QStringLiteral("refeid"));
        TZelField* type = FieldByName(QStringLiteral("reftyp"));
        if (!ident || !type)
            throw std::logic_error("a line row without the columns refeid and reftyp");
        // The record's ident is only known after its own save, which TKobDPHItem::Save performs
        // before saving its lines.
        ident->SetAsInteger(record->Ident());
        type->SetAsInteger(record->ObjectType());
    }
    TQDMParametryItem::Save();
}

TQDMfakpolList::TQDMfakpolList()
{
    SetTableName(QStringLiteral("fakpol"));
    SetItemClass<TQDMfakpolItem>();
    SetObjectType(InvoiceLine::ObjectType);
}

TQDMfakpolItem* TQDMfakpolList::GetLine(int index) const
{
    return dynamic_cast<TQDMfakpolItem*>(GetItem(index));
}

// ------------------------------------------------------------------------------------------------
// TQDMevifakItem

TQDMevifakItem::TQDMevifakItem() = default;
TQDMevifakItem::~TQDMevifakItem() = default;

void TQDMevifakItem::Create(TSQLObject* owner)
{
    TKobDPHItem::Create(owner);
    SetObjectType(Invoice::ObjectType);
    SetTableCode(Invoice::TableCode);
}

QString TQDMevifakItem::GetCaption()
{
    return QStringLiteral("Faktura %1").arg(TextParam(kNumber));
}

bool TQDMevifakItem::IsIssued()
{
    // An empty `drufak` reads 0, so an invoice with no kind set counts as received.
    return Number(*this, kKind) == Invoice::KindIssued;
}

void TQDMevifakItem::InitNew()
{
    TKobDPHItem::InitNew();
    const QDate today = Today();
    // Writing the supply date runs the date rules, which derive the date of issue and the due date
    // from it.
    SetDateParam(kEntered, today);
    SetDateParam(kSupply, today);
    if (TZelField* constant = ValueOf(*this, kConstant))
        constant->SetText(QString::fromLatin1(Invoice::DefaultConstantSymbol));
    SetNumParam(kIssuer, CurrentUser());
    SetNumParam(kKind, Invoice::KindIssued);
    SetNumParam(kUsesVat, 1);
}

void TQDMevifakItem::Validate()
{
    TKobDPHItem::Validate();
    if (Number(*this, kCustomer) == 0)
        throw AbortError(Translate(QStringLiteral("no_customer"), QStringLiteral("Nebyl vybrán zákazník")));
    if (GetLines().Count() == 0)
        throw AbortError(Translate(QStringLiteral("no_invoice_item"), QStringLiteral("Není zadána žádná položka")));
}

void TQDMevifakItem::ParamChanged(TQDMparamsItem& parameter)
{
    TKobDPHItem::ParamChanged(parameter);
    const QString& name = parameter.GetName();
    if (name == kNumber) {
        // Writing the text directly rather than through a rule, so the symbol is replaced each
        // time the number changes, also by a number drawn on save.
        if (TZelField* symbol = ValueOf(*this, kVariable))
            symbol->SetText(VariableSymbolOf(TextParam(kNumber)));
        return;
    }
    if (name != kDue && name != kSupply && name != kIssue)
        return;
    // Each date rule writes only a changed date, so the chain supply -> issue -> due ends.
    if (name == kDue) {
        const QDate due = DateParam(kDue);
        // A typed due date is moved to a working day; the rewrite runs this branch again, which
        // stops once the date no longer changes.
        if (due.isValid())
            SetDateParam(kDue, NextWorkingDay(due));
    } else if (name == kSupply) {
        const QDate supply = DateParam(kSupply);
        // The supply date is also written back to itself; since it equals the stored value, that
        // write changes nothing.
        SetDateParam(kIssue, supply);
        SetDateParam(kSupply, supply);
    } else if (name == kIssue) {
        const QDate supply = DateParam(kSupply);
        // The due date is 14 days after supply here; its own rule then moves it to a working day.
        if (supply.isValid())
            SetDateParam(kDue, supply.addDays(Invoice::DueDays));
    }
}

void TQDMevifakItem::RecalcTotals()
{
    // The base writes `cencel` as the plain sum of gross prices; the totals below then replace it
    // with the VAT totals' amount to pay.
    TKobDPHItem::RecalcTotals();
    const VatTotals totals = LineTotals();
    SetNumParam(QStringLiteral("dphz00"), totals.dphz00.ToDouble());
    SetNumParam(QStringLiteral("dphz05"), totals.dphz05.ToDouble());
    SetNumParam(QStringLiteral("dphz19"), totals.dphz19.ToDouble());
    SetNumParam(QStringLiteral("dphd05"), totals.dphd05.ToDouble());
    SetNumParam(QStringLiteral("dphd19"), totals.dphd19.ToDouble());
    SetNumParam(QStringLiteral("celdph"), totals.celdph.ToDouble());
    SetNumParam(QStringLiteral("dphzao"), totals.dphzao.ToDouble());
    SetNumParam(kNet, totals.cenbez.ToDouble());
    SetNumParam(kToPay, totals.cencel.ToDouble());
}

VatTotals TQDMevifakItem::LineTotals()
{
    return CalculateVatTotals(LineValues(), UsesVat());
}

void TQDMevifakItem::LoadById(int ident)
{
    // The payments belong to the previous ident just as the lines do, so they are dropped before
    // the load too.
    m_payments.reset();
    TKobDPHItem::LoadById(ident);
}

void TQDMevifakItem::Save()
{
    TZelDBModel* connection = Connection();
    if (!connection)
        throw std::logic_error("an invoice saved without a connection");
    TZelField* number = ValueOf(*this, kNumber);
    TZelField* symbol = ValueOf(*this, kVariable);
    // Kept so a failed save can put back the number and the variable symbol; writing the number
    // rewrites the symbol through ParamChanged.
    const QString numberBefore = number ? number->GetText() : QString();
    const QString symbolBefore = symbol ? symbol->GetText() : QString();
    bool numbered = false;
    try {
        // The number, the row, the lines and the payments are written together or not at all.
        RunInCallersBracket(*connection, [&] {
            // Only an issued invoice with a blank number is numbered; a number already present, or
            // the number of a received invoice, is kept as typed.
            if (number && numberBefore.trimmed().isEmpty() && IsIssued()) {
                number->SetText(NextInvoiceNumber());
                numbered = true;
            }
            TKobDPHItem::Save();
            if (m_payments)
                m_payments->Save();
        });
    } catch (...) {
        // The rollback gave the drawn number back to the series: the invoice gives it back too, so
        // the next save draws again instead of keeping a number the next invoice will draw.
        if (numbered) {
            number->SetText(numberBefore);
            if (symbol)
                symbol->SetText(symbolBefore);
        }
        // Rethrown to sort it by type: a database error is turned into a user message by
        // RaiseSaveFailure, and any other exception propagates unchanged.
        try {
            throw;
        } catch (const DatabaseError& e) {
            RaiseSaveFailure(e);
        }
    }
}

QString TQDMevifakItem::NextInvoiceNumber()
{
    QDate issued = DateParam(kIssue);
    if (!issued.isValid())
        issued = Today();
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(Connection());
    // A number typed into another issued invoice is not drawn again: the series moves past it.
    for (int attempt = 0; attempt < kMaxNumbersSkipped; ++attempt) {
        // Each call advances the year's series, so a number found taken is skipped for good and
        // the next attempt draws the following one.
        const QString number = InvoiceNumber(issued.year(), series->NextNumber(issued.year(), 0, Invoice::ObjectType));
        // A result of 0 means the register has no issued invoice with that number.
        if (HolderOfNumber(*Connection(), number) <= 0)
            return number;
    }
    throw AbortError(QStringLiteral("Faktura nedostala číslo: dalších %1 čísel řady roku %2 už mají jiné faktury.")
                         .arg(kMaxNumbersSkipped)
                         .arg(issued.year()));
}

void TQDMevifakItem::RaiseSaveFailure(const DatabaseError& e)
{
    const QString number = TextParam(kNumber).trimmed();
    WriteLog(QStringLiteral("Fakturu %1 se nepodařilo uložit: %2").arg(number, e.message()));
    // The refusal is recognised by the name of the register's unique index in the engine's text,
    // compared case-insensitively.
    if (e.reason().contains(QLatin1String(Invoice::NumberIndex), Qt::CaseInsensitive))
        throw AbortError(QStringLiteral("Fakturu se nepodařilo uložit: číslo %1 už má jiná vydaná faktura.").arg(number));
    // A write conflict keeps its type, so a caller can tell it apart and offer a retry; the
    // engine's reason is passed along.
    if (dynamic_cast<const WriteConflictError*>(&e))
        throw WriteConflictError(QStringLiteral("Fakturu se nepodařilo uložit: její záznamy nebo číselnou řadu právě ukládá "
                                                "jiný uživatel. Zkuste to prosím znovu."),
                                 e.reason());
    throw AbortError(QStringLiteral("Fakturu se nepodařilo uložit: databáze zápis odmítla (podrobnosti jsou v protokolu "
                                    "programu). Faktura zůstala, jak byla před uložením."));
}

int HolderOfNumber(TZelDBModel& connection, const QString& number)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT evifak FROM fakreg WHERE cisfak = :number");
    // The number is trimmed before the look-up, so surrounding spaces do not hide a holder.
    s.GetParams().AddField(QStringLiteral("number"), zft_string)->SetAsString(number.trimmed());
    s.Execute();
    // Only the first row is read; the register's unique index allows at most one per number.
    return s.Rows.IsEmpty() ? 0 : s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

TQDMeviorgItem& TQDMevifakItem::GetCustomer()
{
    const int wanted = static_cast<int>(std::lround(Number(*this, kCustomer)));
    // A cached organisation is kept while it still matches `odbeid`, and one whose load failed
    // (ident -1) is returned as it is without another load.
    if (m_customer && (m_customer->Ident() == wanted || m_customer->Ident() < 0))
        return *m_customer;
    m_customer = NewSQLObject<TQDMeviorgItem>();
    m_customer->SetModel(Connection());
    // With no customer (0 or empty) the organisation stays unloaded, with whatever ident a new
    // object has.
    if (wanted > 0) {
        try {
            m_customer->LoadById(wanted);
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("Odběratel %1 faktury %2 nelze načíst: %3").arg(wanted).arg(Ident()).arg(e.message()));
            // The failure is logged and marked rather than raised, so printing or prefilling from
            // an invoice with an unreadable customer still works.
            m_customer->SetIdent(-1);
        }
    }
    return *m_customer;
}

TQDMpendenList& TQDMevifakItem::GetPayments()
{
    if (m_payments)
        return *m_payments;
    auto list = NewSQLObject<TQDMpendenList>(this);
    list->SetModel(Connection());
    list->SetItemClass(LinkedItemClass(CashBook::ObjectType, [] {
        return std::unique_ptr<TSQLItemObject>(std::make_unique<TQDMpendenItem>());
    }));
    if (!IsNew() && Ident() > 0 && Connection()) {
        list->GetParamFields().AddField(QStringLiteral("evifak"), zft_integer)->SetAsInteger(Ident());
        // The cash-book documents are found through their `parval` rows whose number value is this
        // invoice's ident; the table code and system parameter are numeric constants formatted
        // into the text.
        list->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE ident IN (SELECT refeid FROM parval WHERE reftbl=%1 "
                                     "AND syspar=%2 AND valnum=:evifak) ORDER BY ident")
                          .arg(CashBook::TableCode)
                          .arg(CashBook::SysparInvoice));
    }
    m_payments = std::move(list);
    return *m_payments;
}

void TQDMevifakItem::DropPayments()
{
    m_payments.reset();
}

void FillPaymentDocument(TQDMpendenItem& document, TQDMevifakItem& invoice, PaymentPrefill variant)
{
    const QString number = invoice.TextParam(kNumber);
    // The number first: the document's own look-up of the number may link an invoice, and the
    // link below names this one.
    document.SetValueText(kNumber, number);
    // An issued invoice gives an income document and a received one an expense document.
    document.SetNumber(QStringLiteral("privyd"), invoice.IsIssued() ? CashBook::Income : CashBook::Expense);
    document.SetNumber(QStringLiteral("evifir"), invoice.NumParam(kCustomer));
    // FromPayments dates the document by the due date; both other variants use the date of issue.
    const QDate day = invoice.DateParam(variant == PaymentPrefill::FromPayments ? kDue : kIssue);
    document.SetDate(QStringLiteral("datode"), day);
    document.SetDate(QStringLiteral("datpri"), day);
    document.SetNumber(QStringLiteral("castka"), invoice.NumParam(kToPay));
    // A payment method of 0 is left out, so the document keeps its own default.
    if (invoice.NumParam(QStringLiteral("uhrada")) != 0)
        document.SetNumber(QStringLiteral("zpupla"), invoice.NumParam(QStringLiteral("uhrada")));
    document.SetValueText(QStringLiteral("cisdok"), number);
    document.SetValueText(QStringLiteral("vssymb"), invoice.TextParam(kVariable));
    document.SetValueText(QStringLiteral("kssymb"), invoice.TextParam(kConstant));
    document.SetNumber(QStringLiteral("evifak"), invoice.Ident());
    TQDMeviorgItem& customer = invoice.GetCustomer();
    // The account fields are copied only from a customer that loaded; ident 0 or -1 leaves the
    // document's own.
    if (customer.Ident() > 0) {
        // Each field is copied only when both records have it and both have a value field, so a
        // type without one is skipped silently.
        for (const QString name : {QStringLiteral("uctcis"), QStringLiteral("uctban")}) {
            TQDMparamsItem* from = customer.FindParam(name);
            TQDMparamsItem* to = document.FindParam(name);
            if (from && to && from->GetValueField() && to->GetValueField())
                to->GetValueField()->SetText(from->GetValueField()->GetText());
        }
    }
    if (variant == PaymentPrefill::FromWindow) {
        document.SetNumber(QStringLiteral("zaucto"), CashBook::Posted);
        document.SetNumber(QStringLiteral("evirok"), Today().year());
    }
}

std::unique_ptr<TQDMpendenList> FindPaymentCandidates(TQDMevifakItem& invoice)
{
    auto list = NewSQLObject<TQDMpendenList>();
    list->SetModel(invoice.Connection());
    const QString symbol = invoice.TextParam(kVariable).trimmed();
    const double amount = invoice.NumParam(kToPay);
    TZelFields& bound = list->GetParamFields();
    // The window is half a haléř each way; an amount to pay of 1210 matches stored amounts between
    // 1209.995 and 1210.005.
    bound.AddField(QStringLiteral("low"), zft_float)->SetAsFloat(amount - 0.005);
    bound.AddField(QStringLiteral("high"), zft_float)->SetAsFloat(amount + 0.005);
    QString symbolClause;
    // Without a variable symbol only the amount is matched; with one, a document matching either
    // the symbol or the amount qualifies.
    if (!symbol.isEmpty()) {
        bound.AddField(QStringLiteral("symbol"), zft_string)->SetAsString(symbol);
        symbolClause = QStringLiteral("ident IN (SELECT refeid FROM parval WHERE reftbl=%1 AND syspar=%2 AND valstr=:symbol) OR ")
                           .arg(CashBook::TableCode)
                           .arg(CashBook::SysparVariableSymbol);
    }
    // A document never linked has no stored `evifak` at all.
    list->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE (%1ident IN (SELECT refeid FROM parval WHERE reftbl=%2 "
                                 "AND syspar=%3 AND valnum BETWEEN :low AND :high)) AND ident NOT IN (SELECT refeid "
                                 "FROM parval WHERE reftbl=%2 AND syspar=%4 AND valnum<>0) ORDER BY ident")
                      .arg(symbolClause)
                      .arg(CashBook::TableCode)
                      .arg(CashBook::SysparAmount)
                      .arg(CashBook::SysparInvoice));
    return list;
}

void LinkPayment(TQDMpendenItem& document, TQDMevifakItem& invoice)
{
    document.BeginEdit();
    document.SetNumber(QStringLiteral("evifak"), invoice.Ident());
    document.SetValueText(kNumber, invoice.TextParam(kNumber));
    // The number's own look-up must not have linked another invoice of the same number.
    document.SetNumber(QStringLiteral("evifak"), invoice.Ident());
    document.EndEdit();
}

TQDMevifakList::TQDMevifakList()
{
    SetTableName(QStringLiteral("evifak"));
    SetItemClass<TQDMevifakItem>();
    SetObjectType(Invoice::ObjectType);
}

TQDMevifakItem* TQDMevifakList::GetInvoice(int index) const
{
    return dynamic_cast<TQDMevifakItem*>(GetItem(index));
}

void RegisterInvoiceClasses()
{
    // One registered name marks the whole set as registered, so the four classes are registered
    // together or not at all.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMevifakItem")))
        return;
    RegisterObjectClass<TQDMevifakList>(QStringLiteral("TQDMevifakList"));
    RegisterObjectClass<TQDMevifakItem>(QStringLiteral("TQDMevifakItem"));
    RegisterObjectClass<TQDMfakpolList>(QStringLiteral("TQDMfakpolList"));
    RegisterObjectClass<TQDMfakpolItem>(QStringLiteral("TQDMfakpolItem"));
}

} // namespace beacon
