/*
 * Records of installation and complaint orders, their diary rows and fitters, with the cash
 * entries tied to them. An order reads its diary rows (by `evizak`) and the cash entries that name
 * it only on first use, and keeps them in memory. On save it writes itself first, then the diary,
 * then the entries with its ident put into their naming parameter. A fitter holds the cash entries
 * naming it in the same way, sorted latest first. Free functions work out the settlement, prefill
 * new cash entries, write a demo installation in one bracket and register the classes once.
 */
#include "modules/orders/records/installations.h"

#include "modules/organizations/records/demo.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "linker/classregistry.h"
#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

namespace beacon {

namespace {

// Parameter names shared by orders, diary rows and cash entries; `evizak` and `evikon` are also
// the parameters through which a cash entry names an order or a fitter.
const QString kNumber = QStringLiteral("ciszak");
const QString kStart = QStringLiteral("platod");
const QString kWorker = QStringLiteral("evikon");
const QString kOrderParam = QStringLiteral("evizak");
const QString kKind = QStringLiteral("privyd");
const QString kAmount = QStringLiteral("castka");

QDate Today()
{
    return CalendarNow().ToDateTime().date();
}

// An invalid QDate when the record lacks the parameter or its value text is empty; callers test
// isValid() before using the result.
QDate DateOf(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    if (!parameter || parameter->GetValueField()->GetText().isEmpty())
        return {};
    return FormatSettings::ToQDate(parameter->GetValueField()->GetAsDateTime());
}

// Does nothing when the record has no parameter of the name.
void SetDate(TQDMParametryItem& record, const QString& name, const QDate& date)
{
    if (TQDMparamsItem* parameter = record.FindParam(name))
        parameter->GetValueField()->SetAsDate(FormatSettings::FromQDate(date));
}

// 0 when the record lacks the parameter; otherwise the rounded integer of its value field.
int IntegerOf(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? RoundedIntegerOrZero(parameter->GetValueField()) : 0;
}

// 0 when the record lacks the parameter.
double AmountOf(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? parameter->GetValueField()->GetAsFloat() : 0;
}

// The entries of a kind: compared by the stored value, not by the caption a code list shows.
double SumOfKind(TRQMpendenList& entries, int kind)
{
    double sum = 0;
    for (int i = 0; i < entries.Count(); ++i) {
        TQDMParametryItem& entry = *entries.GetParamItem(i);
        // An entry without `privyd` reads as kind 0, so it counts towards neither kind 1 nor kind
        // 2.
        if (IntegerOf(entry, kKind) == kind)
            sum += AmountOf(entry, kAmount);
    }
    return sum;
}

// The cash entries whose parameter of the name holds the record's ident; none for a record not
// stored yet.
std::unique_ptr<TRQMpendenList> LoadCashEntriesNaming(TQDMParametryItem& record, const QString& parameter)
{
    // The list is owned by the record and gets its connection even when nothing is read, so
    // entries added to it in memory can still be saved.
    auto cash = NewSQLObject<TRQMpendenList>(&record);
    cash->SetModel(record.Connection());
    // An ident of 0 or below leaves the list empty instead of matching entries whose parameter
    // holds 0.
    if (record.Ident() > 0) {
        TZelFields& fields = cash->GetParamFields();
        fields.AddField(QStringLiteral("nazpar"), zft_string)->SetAsString(parameter);
        fields.AddField(QStringLiteral("refeid"), zft_integer)->SetAsInteger(record.Ident());
        // The entries are found through parameter values: a `parval` row whose system parameter
        // has object type 40 and the given name, and which holds the ident in `valnum`, points at
        // the entry through `refeid`.
        cash->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE ident IN (SELECT p.refeid FROM parval p JOIN syspar s "
                                     "ON s.ident=p.syspar WHERE s.typobj=40 AND s.nazpar=:nazpar AND p.valnum=:refeid)"));
    }
    return cash;
}

// Each entry's parameter of the name := the ident, then the entries are saved.
void SaveCashEntriesNaming(TRQMpendenList& entries, const QString& parameter, int ident)
{
    // The parameter is written only where it differs from the ident. Entries without the parameter
    // are skipped here but are still part of the list that is saved.
    for (int i = 0; i < entries.Count(); ++i) {
        TQDMparamsItem* named = entries.GetParamItem(i)->FindParam(parameter);
        if (named && RoundedIntegerOrZero(named->GetValueField()) != ident)
            named->GetValueField()->SetAsInteger(ident);
    }
    entries.Save();
}

// Writes a column of the row itself, not a parameter. A row class without the column throws
// std::logic_error rather than the AbortError used for input.
void SetColumn(TSQLItemObject& record, const char* name, int value)
{
    TZelField* field = record.FieldByName(QString::fromLatin1(name));
    if (!field)
        throw std::logic_error(std::string("a diary row without the column ") + name);
    field->SetAsInteger(value);
}

} // namespace

// --- TKOBEvizakBlankItem ---------------------------------------------------------------------------

TKOBEvizakBlankItem::TKOBEvizakBlankItem() = default;
TKOBEvizakBlankItem::~TKOBEvizakBlankItem() = default;

TQDMeviorgItem& TKOBEvizakBlankItem::GetCustomer()
{
    return m_customer.Get(*this);
}

void TKOBEvizakBlankItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    // Only a change of `evifir`, compared without case, drops the cached organisation, so the next
    // GetCustomer reads the new one.
    if (parameter.GetName().compare(m_customer.Parameter(), Qt::CaseInsensitive) == 0)
        m_customer.Reset();
}

double TKOBEvizakBlankItem::Number(const QString& name)
{
    return AmountOf(*this, name);
}

void TKOBEvizakBlankItem::SetNumber(const QString& name, double value)
{
    TQDMparamsItem* parameter = FindParam(name);
    // A missing parameter is ignored, and an equal value leaves the field untouched.
    if (parameter && parameter->GetValueField()->GetAsFloat() != value)
        parameter->GetValueField()->SetAsFloat(value);
}

QString TKOBEvizakBlankItem::Text(const QString& name)
{
    const TQDMparamsItem* parameter = FindParam(name);
    // An empty string when the parameter is missing.
    return parameter ? parameter->GetText() : QString();
}

void TKOBEvizakBlankItem::SetText(const QString& name, const QString& text)
{
    if (TQDMparamsItem* parameter = FindParam(name))
        parameter->SetText(text);
}

TKOBEvizakBlankList::TKOBEvizakBlankList()
{
    SetTableName(QStringLiteral("evizak"));
    SetItemClass<TKOBEvizakBlankItem>();
}

// --- TRQMEvizakDenikItem ---------------------------------------------------------------------------

TRQMEvizakDenikItem::TRQMEvizakDenikItem() = default;
TRQMEvizakDenikItem::~TRQMEvizakDenikItem() = default;

TRQMEvimonList& TRQMEvizakDenikItem::GetDiary()
{
    // Created once and then kept. A new order gets an empty list that still carries the
    // connection, so rows added before the first save are written by Save.
    if (!m_diary) {
        auto diary = NewSQLObject<TRQMEvimonList>(this);
        diary->SetModel(Connection());
        if (Ident() > 0)
            diary->LoadSQL(QStringLiteral("SELECT * FROM evimon WHERE evizak=%1").arg(Ident()));
        m_diary = std::move(diary);
    }
    return *m_diary;
}

TRQMpendenList& TRQMEvizakDenikItem::GetCashEntries()
{
    // Cached per order, matched on the entries' `evizak` parameter.
    if (!m_cash)
        m_cash = LoadCashEntriesNaming(*this, kOrderParam);
    return *m_cash;
}

void TRQMEvizakDenikItem::UpdateTotals()
{
    // Reads the entries if they are not read yet, so the totals include entries that were added in
    // memory but not saved.
    TRQMpendenList& entries = GetCashEntries();
    SetNumber(QStringLiteral("celpri"), SumOfKind(entries, Installation::Received));
    SetNumber(QStringLiteral("celvyd"), SumOfKind(entries, Installation::PaidOut));
}

void TRQMEvizakDenikItem::Save()
{
    // The order is saved first so that its ident exists when diary rows copy it in their Save and
    // when the entries get it in `evizak`.
    TKOBEvizakBlankItem::Save();
    // Lists that were never read are not saved, since they hold nothing in memory.
    if (m_diary)
        m_diary->Save();
    if (m_cash)
        SaveCashEntriesNaming(*m_cash, kOrderParam, Ident());
}

// --- installations and complaints ------------------------------------------------------------------

void TRQMEvizakMontazItem::Create(TSQLObject* owner)
{
    TRQMEvizakDenikItem::Create(owner);
    SetObjectType(Installation::ObjectType);
    SetTableCode(Order::TableCode);
}

void TRQMEvizakMontazItem::InitNew()
{
    TRQMEvizakDenikItem::InitNew();
    SetDate(*this, kStart, Today());
}

void TRQMEvizakMontazItem::Save()
{
    // A number is drawn only when `ciszak` exists and holds nothing but whitespace; an order that
    // already has a number keeps it.
    TQDMparamsItem* number = FindParam(kNumber);
    const bool draw = number && number->GetText().trimmed().isEmpty();
    if (draw) {
        // The year comes from `platod`, or from today when `platod` is empty.
        QDate day = DateOf(*this, kStart);
        if (!day.isValid())
            day = Today();
        auto series = NewSQLObject<TQDMcisporItem>();
        series->SetModel(Connection());
        // The series is asked for the next number of the year with 0 and Installation::DiaryType
        // as its other arguments.
        number->SetText(OrderNumber(day.year(), series->NextNumber(day.year(), 0, Installation::DiaryType)));
    }
    // Any failure of the save clears the drawn number again, so the next attempt draws a new one;
    // the exception is then rethrown unchanged.
    try {
        TRQMEvizakDenikItem::Save();
    } catch (...) {
        if (draw)
            number->SetText(QString());
        throw;
    }
}

TRQMEvizakMontazList::TRQMEvizakMontazList()
{
    SetItemClass<TRQMEvizakMontazItem>();
    SetObjectType(Installation::ObjectType);
}

void TRQMEvizakReklamaceItem::Create(TSQLObject* owner)
{
    TRQMEvizakDenikItem::Create(owner);
    // Complaints do not override Save, so they never draw a number.
    SetObjectType(Installation::ComplaintType);
    SetTableCode(Order::TableCode);
}

void TRQMEvizakReklamaceItem::InitNew()
{
    TRQMEvizakDenikItem::InitNew();
    SetDate(*this, kStart, Today());
}

TRQMEvizakReklamaceList::TRQMEvizakReklamaceList()
{
    SetItemClass<TRQMEvizakReklamaceItem>();
    SetObjectType(Installation::ComplaintType);
}

// --- the diary -------------------------------------------------------------------------------------

TRQMEvimonItem::TRQMEvimonItem() = default;
TRQMEvimonItem::~TRQMEvimonItem() = default;

void TRQMEvimonItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Installation::DiaryType);
    SetTableCode(Installation::DiaryTableCode);
}

void TRQMEvimonItem::InitNew()
{
    TQDMParametryItem::InitNew();
    // Only a row inside an order's diary takes the order's start. A row outside a diary, or an
    // order without `platod`, keeps the inherited default.
    if (TRQMEvizakDenikItem* order = GetOrder()) {
        const QDate start = DateOf(*order, kStart);
        if (start.isValid())
            SetDate(*this, kStart, start);
    }
}

void TRQMEvimonItem::Validate()
{
    TQDMParametryItem::Validate();
    // A missing `evikon` parameter or an ident of 0 both count as no worker.
    if (IntegerOf(*this, kWorker) == 0)
        throw AbortError(QStringLiteral("Nebyl zadán pracovník"));
}

void TRQMEvimonItem::Save()
{
    // Outside an order the column is left as it is.
    if (TRQMEvizakDenikItem* order = GetOrder())
        SetColumn(*this, "evizak", order->Ident());
    TQDMParametryItem::Save();
}

void TRQMEvimonItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    // Drops the cached contact, so GetWorker reads the new one.
    if (parameter.GetName().compare(kWorker, Qt::CaseInsensitive) == 0)
        m_worker.reset();
}

TRQMEvizakDenikItem* TRQMEvimonItem::GetOrder() const
{
    // nullptr when the row is in no list, or when the list's owner is not a TRQMEvizakDenikItem.
    const TSQLListObject* list = OwnerList();
    return list ? dynamic_cast<TRQMEvizakDenikItem*>(list->Owner()) : nullptr;
}

TQDMevikonItem& TRQMEvimonItem::GetWorker()
{
    if (!m_worker) {
        m_worker = NewSQLObject<TQDMevikonItem>();
        m_worker->SetModel(Connection());
        const int ident = IntegerOf(*this, kWorker);
        // An ident of 0 or below leaves the contact unloaded. A load that raises AbortError marks
        // it with ident -1 instead of passing the error on; other exceptions do pass through.
        if (ident > 0) {
            try {
                m_worker->LoadById(ident);
            } catch (const AbortError&) {
                m_worker->SetIdent(-1);
            }
        }
    }
    return *m_worker;
}

TRQMEvimonList::TRQMEvimonList()
{
    SetTableName(QStringLiteral("evimon"));
    SetItemClass<TRQMEvimonItem>();
    SetObjectType(Installation::DiaryType);
}

TRQMEvimonItem* TRQMEvimonList::GetRow(int index) const
{
    // The static_cast relies on the item class set in the constructor; the index is not checked
    // here.
    return static_cast<TRQMEvimonItem*>(GetItem(index));
}

// --- fitters --------------------------------------------------------------------------------------

TRQMevikonItem::TRQMevikonItem() = default;
TRQMevikonItem::~TRQMevikonItem() = default;

TRQMpendenList& TRQMevikonItem::GetCashEntries()
{
    if (!m_cash) {
        m_cash = LoadCashEntriesNaming(*this, kWorker);
        if (m_cash->Count() > 0) {
            // The sort key takes the position of `datode` among the first entry's parameters,
            // which assumes every entry has the same layout. An empty list, or one without
            // `datode`, stays in the order it was read.
            const int day = m_cash->GetParamItem(0)->GetParams().IndexOfName(QStringLiteral("datode"));
            if (day >= 0) {
                TZelFields& keys = m_cash->GetSortFields();
                keys.Clear();
                keys.AddField(QString::number(day), zft_integer)->SetAsInteger(1); // the latest first
                m_cash->Sort();
            }
        }
    }
    return *m_cash;
}

void TRQMevikonItem::Save()
{
    // The contact is saved before its entries so they receive its ident.
    TQDMevikonItem::Save();
    if (m_cash)
        SaveCashEntriesNaming(*m_cash, kWorker, Ident());
}

TRQMevikonList::TRQMevikonList()
{
    SetItemClass<TRQMevikonItem>();
}

// --- settlement and cash entries -------------------------------------------------------------------

TSettlement ComputeSettlement(TRQMEvizakDenikItem& order)
{
    TSettlement settlement;
    // Sums `pochod` over the diary rows, reading the diary first if needed.
    settlement.hours = order.GetDiary().SumParam(QStringLiteral("pochod"));
    // Only received entries count; advances paid out are not subtracted.
    settlement.materials = SumOfKind(order.GetCashEntries(), Installation::Received);
    // Example with the demo values: 6 + 6 + 3.5 = 15.5 hours at a `sazhod` of 350 gives labour
    // 5425. With a `sazost` of 500 and no received entries, the total is 5925.
    settlement.labour = settlement.hours * order.Number(QStringLiteral("sazhod"));
    settlement.total = order.Number(QStringLiteral("sazost")) + settlement.materials + settlement.labour;
    return settlement;
}

std::vector<std::pair<QString, QString>> CashEntryPrefill(TRQMEvizakDenikItem& order, bool advance, const QDate& today)
{
    // Street and house number joined by a space, e.g. "Lipová 12" for the demo order; when both
    // are empty it is a single space.
    const QString place = order.Text(QStringLiteral("adruli")) + u' ' + order.Text(QStringLiteral("adrccp"));
    // NewCashEntry does not use this text; it sets both dates from the QDate directly.
    const QString day = DateToStr(FormatSettings::FromQDate(today));
    return {
        {QStringLiteral("poznam"), (advance ? QStringLiteral("Vyplacená záloha na montáž: ") : QStringLiteral("Vyúčtování montáže: ")) + place},
        {QStringLiteral("subjec"), advance ? QStringLiteral("Záloha ") + place : QString()},
        {kKind, QString::number(advance ? Installation::PaidOut : Installation::Received)},
        {QStringLiteral("evifir"), QStringLiteral("1")},
        {QStringLiteral("zpupla"), QStringLiteral("1")},
        {QStringLiteral("datode"), day},
        {QStringLiteral("datpri"), day},
        {QStringLiteral("zaucto"), QStringLiteral("1")},
        {QStringLiteral("evirok"), QString::number(today.year())},
        {QStringLiteral("typpri"), QStringLiteral("3")},
    };
}

TRQMpendenItem& NewCashEntry(TRQMEvizakDenikItem& order, bool advance, const QDate& today)
{
    TRQMpendenList& entries = order.GetCashEntries();
    auto* entry = static_cast<TRQMpendenItem*>(entries.NewItem());
    entry->SetModel(entries.Connection());
    entry->SetNew(true);
    entry->InitNew();
    entry->BeginEdit();
    // The entry comes from the order's list, so it is saved with the order. It is left in edit,
    // with no EndEdit or Save.
    for (const auto& [name, text] : CashEntryPrefill(order, advance, today)) {
        TQDMparamsItem* parameter = entry->FindParam(name);
        // Names the entry lacks are skipped.
        if (!parameter)
            continue;
        // Code-list values, organisations and dates by their stored values; texts as typed.
        if (name == QLatin1String("datode") || name == QLatin1String("datpri"))
            parameter->GetValueField()->SetAsDate(FormatSettings::FromQDate(today));
        else if (name == QLatin1String("poznam") || name == QLatin1String("subjec"))
            parameter->SetText(text);
        else
            parameter->GetValueField()->SetAsInteger(text.toInt());
    }
    return *entry;
}

bool FillInstallationDemo(TZelDBModel& connection, int owner)
{
    // An existing installation (type 220) stops the demo before anything is written.
    if (DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM evizak WHERE typobj=220")) > 0)
        return false;
    const int customer = DemoNumber(connection, QStringLiteral("SELECT MIN(ident) AS n FROM eviorg WHERE ident>1"));
    // The lowest and the highest contact ident of organisation 1; with only one such contact,
    // fitter and helper are the same person.
    const int fitter = DemoNumber(connection, QStringLiteral("SELECT MIN(ident) AS n FROM evikon WHERE eviorg=1"));
    const int helper = DemoNumber(connection, QStringLiteral("SELECT MAX(ident) AS n FROM evikon WHERE eviorg=1"));
    RunInBracket(connection, [&] {
        auto list = NewSQLObject<TRQMEvizakMontazList>();
        list->SetModel(&connection);
        auto& order = *static_cast<TRQMEvizakMontazItem*>(list->NewItem());
        order.SetModel(&connection);
        order.SetNew(true);
        order.InitNew();
        // `usride` is set as a column before the edit starts.
        order.FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
        order.BeginEdit();
        order.SetText(QStringLiteral("nazzak"), QStringLiteral("Montáž klimatizace"));
        order.SetText(QStringLiteral("adruli"), QStringLiteral("Lipová"));
        order.SetText(QStringLiteral("adrccp"), QStringLiteral("12"));
        // `evifir` is set only when a positive customer ident was found.
        if (customer > 0)
            order.SetNumber(QStringLiteral("evifir"), customer);
        order.SetNumber(QStringLiteral("sazhod"), 350);
        order.SetNumber(QStringLiteral("sazost"), 500);
        order.SetText(QStringLiteral("descpt"), QStringLiteral("Montáž dvou vnitřních jednotek a venkovní jednotky."));
        const std::pair<int, double> rows[] = {{fitter, 6}, {helper, 6}, {fitter, 3.5}};
        int day = 0;
        for (const auto& [worker, hours] : rows) {
            auto& row = *static_cast<TRQMEvimonItem*>(order.GetDiary().NewItem());
            row.SetModel(&connection);
            row.SetNew(true);
            row.InitNew();
            row.BeginEdit();
            // day++ / 2 gives days 0, 0 and 1, so the first two rows fall on today and the third
            // on tomorrow.
            SetDate(row, kStart, Today().addDays(day++ / 2));
            row.ParamByName(kWorker)->GetValueField()->SetAsInteger(worker);
            row.ParamByName(QStringLiteral("pochod"))->GetValueField()->SetAsFloat(hours);
            row.EndEdit();
        }
        // The order has no ident yet, so its entry list is empty and both totals become 0.
        order.UpdateTotals();
        order.EndEdit();
        // Writes the order, then the three diary rows, each taking the new ident.
        order.Save();
    });
    return true;
}

void RegisterInstallationClasses()
{
    // Registration is keyed on one class name; once TRQMEvizakMontazItem is known, every class
    // below counts as registered.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TRQMEvizakMontazItem")))
        return;
    RegisterObjectClass<TKOBEvizakBlankList>(QStringLiteral("TKOBEvizakBlankList"));
    RegisterObjectClass<TKOBEvizakBlankItem>(QStringLiteral("TKOBEvizakBlankItem"));
    RegisterObjectClass<TRQMEvizakMontazList>(QStringLiteral("TRQMEvizakMontazList"));
    RegisterObjectClass<TRQMEvizakMontazItem>(QStringLiteral("TRQMEvizakMontazItem"));
    RegisterObjectClass<TRQMEvizakReklamaceList>(QStringLiteral("TRQMEvizakReklamaceList"));
    RegisterObjectClass<TRQMEvizakReklamaceItem>(QStringLiteral("TRQMEvizakReklamaceItem"));
    RegisterObjectClass<TRQMEvimonList>(QStringLiteral("TRQMEvimonList"));
    RegisterObjectClass<TRQMEvimonItem>(QStringLiteral("TRQMEvimonItem"));
    RegisterObjectClass<TRQMevikonList>(QStringLiteral("TRQMevikonList"));
    RegisterObjectClass<TRQMevikonItem>(QStringLiteral("TRQMevikonItem"));
}

} // namespace beacon
