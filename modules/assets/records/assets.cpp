/*
 * Record classes for asset cards, built on the parameter-record base. The card adds its own rules
 * to the inherited steps of that base. InitNew defaults the purchase date. ParamChanged and
 * TaskDateChanged derive the warranty, last-revision and invoicing dates. Validate checks the
 * required fields. Save draws a missing number from the invoice series. GetSupplier loads the
 * named organisation once and keeps it per ident. The lists only fix the item class.
 * SortByNextRevision and RegisterAssetClasses serve the print and the class registry.
 */
#include "modules/assets/records/assets.h"

#include "base/formatsettings.h"
#include "linker/classregistry.h"
#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/organisations.h"

#include <cmath>

namespace beacon {

namespace {

// Parameter names of the card; ParamChanged and FollowsNextRevision compare them to incoming names
// without regard to case.
const QString kNumber = QStringLiteral("ciskar");
const QString kProduct = QStringLiteral("nazvyr");
const QString kPurchase = QStringLiteral("datpor");
const QString kWarranty = QStringLiteral("datzar");
const QString kSupplier = QStringLiteral("eviorg");
const QString kLastRevision = QStringLiteral("datrev");
const QString kNextRevision = QStringLiteral("datkon");
const QString kInvoicing = QStringLiteral("datfak");

// A task names the parameter it moves in its field `fldend`; false when the task has no such field
// or it names anything other than `datkon`.
bool FollowsNextRevision(const TSQLItemObject& task)
{
    const TZelField* followed = task.FieldByName(QStringLiteral("fldend"));
    return followed && followed->GetText().compare(kNextRevision, Qt::CaseInsensitive) == 0;
}

} // namespace

TQDMevihimItem::TQDMevihimItem() = default;
TQDMevihimItem::~TQDMevihimItem() = default;

void TQDMevihimItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Asset::ObjectType);
    SetTableCode(Asset::TableCode);
}

QString TQDMevihimItem::GetCaption()
{
    const TQDMparamsItem* product = FindParam(kProduct);
    return QStringLiteral("DHIM: %1").arg(product ? product->GetText() : QString());
}

void TQDMevihimItem::InitNew()
{
    TQDMParametryItem::InitNew();
    SetDate(kPurchase, FormatSettings::Today());
}

// Gives 0 when the parameter is missing, its value is empty or its value does not convert, so
// callers treat 0 as "no date".
double TQDMevihimItem::DateOf(const QString& name)
{
    const TQDMparamsItem* parameter = FindParam(name);
    const TZelField* value = parameter ? parameter->GetValueField() : nullptr;
    if (!value || value->IsEmpty())
        return 0;
    try {
        return value->GetAsDateTime();
    } catch (const ConvertError&) {
        return 0;
    }
}

// Does nothing when the parameter is missing; withTime keeps the time of day, otherwise only the
// date is stored.
void TQDMevihimItem::SetDate(const QString& name, double value, bool withTime)
{
    TQDMparamsItem* parameter = FindParam(name);
    TZelField* field = parameter ? parameter->GetValueField() : nullptr;
    if (!field)
        return;
    if (withTime)
        field->SetAsDateTime(value);
    else
        field->SetAsDate(value);
}

// The checks run in order and the first failure throws, so a card lacking both supplier and
// product reports only the supplier.
void TQDMevihimItem::Validate()
{
    TQDMParametryItem::Validate();
    const TQDMparamsItem* supplier = FindParam(kSupplier);
    const TZelField* supplierValue = supplier ? supplier->GetValueField() : nullptr;
    // An empty `eviorg` and an `eviorg` of 0 both count as no supplier.
    if (!supplierValue || RoundedIntegerOrZero(supplierValue) == 0)
        throw AbortError(QStringLiteral("Nebyl vybrán dodavatel"));
    if (DateOf(kPurchase) == 0)
        throw AbortError(QStringLiteral("Nebyl zadán datum nákupu"));
    const TQDMparamsItem* product = FindParam(kProduct);
    if (!product || product->GetText().trimmed().isEmpty())
        throw AbortError(QStringLiteral("Nebyl zadán název výrobku"));
}

void TQDMevihimItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    // Only the purchase date drives the derived dates; if the SetDate calls below raise
    // ParamChanged for their own parameters, those calls return here.
    if (parameter.GetName().compare(kPurchase, Qt::CaseInsensitive) != 0)
        return;
    const double purchase = DateOf(kPurchase);
    if (purchase == 0)
        return;
    // floor drops the time. A purchase on 2023-02-14 10:30 gives a warranty end of 2025-02-13, 730
    // days later, and a last revision of 2023-02-14.
    const double day = std::floor(purchase);
    SetDate(kWarranty, day + Asset::WarrantyDays);
    SetDate(kLastRevision, day);
}

void TQDMevihimItem::TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence)
{
    // The inherited call has already moved the followed parameter, so DateOf reads the new next
    // revision. For example, 2024-08-20 gives a last revision of 2024-08-19.
    TQDMParametryItem::TaskDateChanged(task, occurrence);
    if (!FollowsNextRevision(task))
        return;
    const double next = DateOf(kNextRevision);
    if (next != 0)
        SetDate(kLastRevision, std::floor(next) - 1);
}

void TQDMevihimItem::Save()
{
    TQDMparamsItem* number = FindParam(kNumber);
    // The number is drawn only when the parameter exists and is blank after trimming, so a number
    // typed by hand is kept.
    const bool draw = number && number->GetText().trimmed().isEmpty();
    if (draw) {
        const double purchase = DateOf(kPurchase);
        // The year comes from the purchase date, or from today without one. A purchase on
        // 2023-02-14 gives "DHIM-" with year 2023 and the drawn number.
        const int year = FormatSettings::ToQDate(purchase != 0 ? purchase : FormatSettings::Today()).year();
        auto series = NewSQLObject<TQDMcisporItem>();
        series->SetModel(Connection());
        const int drawn = series->NextNumber(year, 0, Asset::SeriesType);
        number->SetText(FormatDocumentNumber(QStringLiteral("DHIM-"), year, drawn));
    }
    try {
        TQDMParametryItem::Save();
    } catch (...) {
        if (draw)
            number->SetText(QString());
        throw;
    }
}

// The cache is reused while `eviorg` keeps its ident and it either holds a loaded organisation,
// holds a failed load, or the ident is 0 or below. Any other ident resets the cache and loads
// again.
TQDMeviorgItem* TQDMevihimItem::GetSupplier()
{
    const TQDMparamsItem* parameter = FindParam(kSupplier);
    const int ident = parameter ? RoundedIntegerOrZero(parameter->GetValueField()) : 0;
    if (ident == m_supplierIdent && (m_supplier || m_supplierFailed || ident <= 0))
        return m_supplierFailed ? nullptr : m_supplier.get();
    m_supplierIdent = ident;
    m_supplierFailed = false;
    m_supplier.reset();
    if (ident <= 0)
        return nullptr;
    auto organisation = NewSQLObject<TQDMeviorgItem>();
    organisation->SetModel(Connection());
    // Only AbortError marks the ident as failed. Another exception leaves the cache empty without
    // that mark, so the next call with the same ident tries the load again.
    try {
        organisation->LoadById(ident);
    } catch (const AbortError&) {
        m_supplierFailed = true;
        return nullptr;
    }
    m_supplier = std::move(organisation);
    return m_supplier.get();
}

QString TQDMevihimItem::SupplierName()
{
    TQDMeviorgItem* supplier = GetSupplier();
    return supplier ? supplier->GetName() : QString();
}

TQDMevihimList::TQDMevihimList()
{
    SetTableName(QStringLiteral("evihim"));
    SetItemClass<TQDMevihimItem>();
    SetObjectType(Asset::ObjectType);
}

// Gives nullptr when the item at the index is not a TQDMevihimItem.
TQDMevihimItem* TQDMevihimList::Card(int index) const
{
    return dynamic_cast<TQDMevihimItem*>(GetItem(index));
}

// The base rule runs first and sets the last revision. The invoicing date then takes the new next
// revision with its time, unfloored.
void TQDMRevihimItem::TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence)
{
    TQDMevihimItem::TaskDateChanged(task, occurrence);
    if (!FollowsNextRevision(task))
        return;
    const double next = DateOf(kNextRevision);
    if (next != 0)
        SetDate(kInvoicing, next, true);
}

TQDMRevihimList::TQDMRevihimList()
{
    SetItemClass<TQDMRevihimItem>();
}

// The key is the position of `datkon` among the first record's parameters. It names the same
// parameter in the other records only if each lists its parameters in that order. The old sort
// keys are cleared so that only this one applies.
bool SortByNextRevision(TQDMParametryList& list)
{
    if (list.Count() == 0)
        return false;
    auto* first = dynamic_cast<TQDMParametryItem*>(list.GetItem(0));
    if (!first)
        return false;
    const int index = first->GetParams().IndexOfName(kNextRevision);
    if (index < 0)
        return false;
    TZelFields& keys = list.GetSortFields();
    keys.Clear();
    keys.AddField(QString::number(index), zft_integer)->SetAsInteger(-1);
    list.Sort();
    return true;
}

void RegisterAssetClasses()
{
    // A single class name serves as the marker that all four are already registered.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMevihimItem")))
        return;
    RegisterObjectClass<TQDMevihimList>(QStringLiteral("TQDMevihimList"));
    RegisterObjectClass<TQDMevihimItem>(QStringLiteral("TQDMevihimItem"));
    RegisterObjectClass<TQDMRevihimList>(QStringLiteral("TQDMRevihimList"));
    RegisterObjectClass<TQDMRevihimItem>(QStringLiteral("TQDMRevihimItem"));
}

} // namespace beacon
