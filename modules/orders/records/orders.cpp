/*
 * Defines the records of orders (`evizak`), devices (`evipro`) and the `zakpro` rows that join
 * them. Orders and devices keep their values as named parameters. TCachedOrganisation loads an
 * organisation named by a number parameter lazily and drops it when that parameter changes. A
 * device holds its link list, which is loaded on first use. Saving a device stores the device row
 * first, then stamps its links with its ident and saves them. Each link saves its held order or
 * device before writing their idents into its row. Link and work-report lists come through
 * LoadBound and are queried only for stored records.
 */
#include "modules/orders/records/orders.h"

#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "linker/classregistry.h"
#include "modules/invoices/records/numberseries.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/records/workreports.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace beacon {

namespace {

// Parameter names shared by orders and devices.
const QString kNumber = QStringLiteral("ciszak");
const QString kSubject = QStringLiteral("subjec");
const QString kDue = QStringLiteral("termin");
const QString kStart = QStringLiteral("platod");
const QString kEnd = QStringLiteral("platdo");
const QString kInvoiced = QStringLiteral("faktdn");
const QString kInvoiceNumber = QStringLiteral("fakcis");
const QString kComponent = QStringLiteral("ciskom");
const QString kIdentification = QStringLiteral("cispid");
const QString kNest = QStringLiteral("cishni");
const QString kConnection = QStringLiteral("cispri");
// The location an order takes from its device, in this order.
const QString kLocation[] = {QStringLiteral("lokadr"), QStringLiteral("lokmes"), QStringLiteral("lokpsc"),
                             QStringLiteral("loktxt")};

// One hook for the whole process, made on first use: SetOrderWorkReport replaces it, and
// TaskDateChanged asks only when it is non-empty.
TOrderWorkReport& WorkReportHook()
{
    static TOrderWorkReport hook;
    return hook;
}

QDate Today()
{
    return CalendarNow().ToDateTime().date();
}

// Parameter names match without regard to case, so "TERMIN" counts as `termin`.
bool Is(const TQDMparamsItem& parameter, const QString& name)
{
    return parameter.GetName().compare(name, Qt::CaseInsensitive) == 0;
}

bool OnGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object this is false, so code running with no QCoreApplication never
    // shows the question.
    return application && QThread::currentThread() == application->thread();
}

// A missing parameter reads as an empty string.
QString ParamText(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

void SetParamText(TQDMParametryItem& record, const QString& name, const QString& text)
{
    if (TQDMparamsItem* parameter = record.FindParam(name)) {
        // An equal text is not written again, so setting the current value leaves the parameter
        // untouched.
        if (parameter->GetText() != text)
            parameter->SetText(text);
    }
}

// Binds each name/value pair as an integer parameter and runs the statement. When `load` is false
// (callers pass false for a new or unstored record), the list comes back bound to the connection
// but empty, and no query runs.
template <class List>
std::unique_ptr<List> LoadBound(TZelDBModel* connection, const QString& statement,
                                std::initializer_list<std::pair<const char*, int>> values, bool load)
{
    auto list = NewSQLObject<List>();
    list->SetModel(connection);
    if (load) {
        for (const auto& [name, value] : values)
            list->GetParamFields().AddField(QLatin1String(name), zft_integer)->SetAsInteger(value);
        list->LoadSQL(statement);
    }
    return list;
}

} // namespace

QString OrderNumber(int year, qint64 number)
{
    return FormatDocumentNumber(QStringLiteral("Z"), year, number);
}

QString ComponentNumber(qint64 number)
{
    return ZeroPaddedNumber(number, 5);
}

QString NestNumber(qint64 number)
{
    return QStringLiteral("hn-%1").arg(ZeroPaddedNumber(number, 5));
}

void SetOrderWorkReport(TOrderWorkReport report)
{
    WorkReportHook() = std::move(report);
}

// --- TCachedOrganisation -------------------------------------------------------------------------

TCachedOrganisation::TCachedOrganisation(QString parameter) : m_parameter(std::move(parameter)) {}
TCachedOrganisation::~TCachedOrganisation() = default;

// Reuses the cached organisation when its ident matches the parameter. It also reuses it when the
// ident is -1, which marks a failed load. So after a failure, Get returns the empty placeholder
// until Reset, even if the parameter names another organisation. Example: the cache holds 12 and
// the parameter says 12, so there is no query; the parameter says 15, so organisation 15 is
// loaded.
TQDMeviorgItem& TCachedOrganisation::Get(TQDMParametryItem& record)
{
    const TQDMparamsItem* parameter = record.FindParam(m_parameter);
    // A missing parameter counts as 0, which loads nothing and leaves an unloaded organisation.
    const int wanted = parameter ? RoundedIntegerOrZero(parameter->GetValueField()) : 0;
    if (m_organisation && (m_organisation->Ident() == wanted || m_organisation->Ident() < 0))
        return *m_organisation;
    m_organisation = NewSQLObject<TQDMeviorgItem>();
    m_organisation->SetModel(record.Connection());
    if (wanted > 0) {
        try {
            m_organisation->LoadById(wanted);
        } catch (const AbortError&) {
            m_organisation = NewSQLObject<TQDMeviorgItem>();
            m_organisation->SetModel(record.Connection());
            m_organisation->SetIdent(-1);
        }
    }
    return *m_organisation;
}

void TCachedOrganisation::Reset()
{
    m_organisation.reset();
}

// --- TQDMevizakItem ------------------------------------------------------------------------------

TQDMevizakItem::TQDMevizakItem() = default;
TQDMevizakItem::~TQDMevizakItem() = default;

void TQDMevizakItem::Create(TSQLObject* owner)
{
    // Object type and table code are set after the inherited Create.
    TKobDPHItem::Create(owner);
    SetObjectType(Order::ObjectType);
    SetTableCode(Order::TableCode);
}

QString TQDMevizakItem::GetCaption()
{
    return QStringLiteral("Zakázka %1").arg(Text(kSubject));
}

QString TQDMevizakItem::Text(const QString& name)
{
    return ParamText(*this, name);
}

void TQDMevizakItem::SetText(const QString& name, const QString& text)
{
    SetParamText(*this, name, text);
}

void TQDMevizakItem::InitNew()
{
    TKobDPHItem::InitNew();
    // `datadd` is set only when the record has that field.
    if (TZelField* added = FieldByName(QStringLiteral("datadd")))
        added->SetAsDate(FormatSettings::FromQDate(Today()));
    // Only an order given a device by SetCreatingFor (as NewOrderLink does) copies values from
    // that device.
    if (!m_creatingFor)
        return;
    // A device with component "00012" gives the order number "Z00012".
    SetText(kNumber, QStringLiteral("Z") + m_creatingFor->Text(kComponent));
    for (const QString& name : kLocation)
        SetText(name, m_creatingFor->Text(name));
}

void TQDMevizakItem::ParamChanged(TQDMparamsItem& parameter)
{
    TKobDPHItem::ParamChanged(parameter);
    if (Is(parameter, kInvoiceNumber)) {
        // Any change of the invoice number resets the invoicing day to today.
        SetDateParam(kInvoiced, Today());
    } else if (Is(parameter, kEnd)) {
        const TZelField* value = parameter.GetValueField();
        TZelField* colour = FieldByName(QStringLiteral("sysclr"));
        // Setting an end date sets the colour, but emptying it later leaves the colour as it was.
        if (value && !value->IsEmpty() && colour)
            colour->SetAsInteger(Order::DoneColour);
    } else if (Is(parameter, m_customer.Parameter())) {
        // A new customer ident drops the cached organisation, so GetCustomer loads the new one.
        m_customer.Reset();
    }
}

void TQDMevizakItem::TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence)
{
    // `fldstr` names the parameter the task was made from. Only `termin` is handled here, trimmed
    // and compared without regard to case.
    const QString made = TextOrEmpty(task, QStringLiteral("fldstr")).trimmed();
    if (made.compare(kDue, Qt::CaseInsensitive) == 0) {
        const TZelField* end = occurrence.FieldByName(QStringLiteral("platdo"));
        if (end && !end->IsEmpty())
            SetDateParam(kEnd, FormatSettings::ToQDate(end->GetAsDateTime()));
    } else {
        TKobDPHItem::TaskDateChanged(task, occurrence);
    }
    // The question is asked only for a free task (empty `fldstr`), only with a hook installed, and
    // only on the GUI thread.
    if (!made.isEmpty() || !WorkReportHook() || !OnGuiThread())
        return;
    if (Ui().Ask(QStringLiteral("Byl dokončen úkol zakázky.\r\nPřejete si přidat výkaz za odvedenou práci?")) ==
        UiAnswer::Yes)
        WorkReportHook()(*this);
}

void TQDMevizakItem::Save()
{
    TKobDPHItem::Save();
    // Cleared after the save so that a link's Save, which stores a held order only when it is new
    // or modified, does not store it again.
    SetModified(false);
}

TQDMeviorgItem& TQDMevizakItem::GetCustomer()
{
    return m_customer.Get(*this);
}

TQDMPaymenList& TQDMevizakItem::GetWorkReports()
{
    // Loaded once and kept. The reports come through `payzak` rows matching this order's ident and
    // object type, and IN lists each report only once.
    if (!m_workReports)
        m_workReports = LoadBound<TQDMPaymenList>(
            Connection(),
            QStringLiteral("SELECT * FROM paymen WHERE ident IN (SELECT paymen FROM payzak WHERE refeid=:refeid AND "
                           "typobj=:typobj) ORDER BY ident"),
            {{"refeid", Ident()}, {"typobj", ObjectType()}}, !IsNew() && Ident() > 0);
    return *m_workReports;
}

TQDMzakproList& TQDMevizakItem::GetDeviceLinks()
{
    // This list gets no SetDevice, so its DeviceIdent stays 0 and saving it leaves each row's
    // `evipro` as it is.
    if (!m_deviceLinks)
        m_deviceLinks = LoadBound<TQDMzakproList>(Connection(),
                                                  QStringLiteral("SELECT * FROM zakpro WHERE evizak=:evizak ORDER BY ident"),
                                                  {{"evizak", Ident()}}, !IsNew() && Ident() > 0);
    return *m_deviceLinks;
}

TQDMevizakList::TQDMevizakList()
{
    SetTableName(QStringLiteral("evizak"));
    SetItemClass<TQDMevizakItem>();
    SetObjectType(Order::ObjectType);
}

// --- TTVMevizakItem ------------------------------------------------------------------------------

void TTVMevizakItem::Create(TSQLObject* owner)
{
    TQDMevizakItem::Create(owner);
    // Replaces the type 3 set by the inherited Create with the own-order type 4.
    SetObjectType(Order::OwnType);
}

void TTVMevizakItem::InitNew()
{
    TQDMevizakItem::InitNew();
    // Set after the inherited InitNew, so the start date is always today for a new own order.
    SetDateParam(kStart, Today());
}

void TTVMevizakItem::Validate()
{
    TQDMevizakItem::Validate();
    // A subject of only spaces counts as empty.
    if (Text(kSubject).trimmed().isEmpty())
        throw AbortError(QStringLiteral("Zadejte předmět zakázky"));
}

void TTVMevizakItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMevizakItem::ParamChanged(parameter);
    const bool working = Is(parameter, kDue) || Is(parameter, kInvoiced);
    // Changes to parameters other than the four dates return at once.
    if (!working && !Is(parameter, kStart) && !Is(parameter, kEnd))
        return;
    const QDate date = DateParam(parameter.GetName());
    if (!date.isValid())
        return;
    // `termin` and `faktdn` are moved to the next working day. The start and end dates keep the
    // day but lose the time.
    if (working)
        SetDateParam(parameter.GetName(), NextWorkingDay(date));
    else if (Is(parameter, kStart) || Is(parameter, kEnd)) {
        // A date with a time keeps only the date.
        const TZelField* value = parameter.GetValueField();
        // Dates are stored as numbers whose fraction is the time: 45000.75 becomes 45000. A value
        // that is already whole is not written again.
        if (value && value->GetAsDateTime() != std::floor(value->GetAsDateTime()))
            parameter.GetValueField()->SetAsDate(std::floor(value->GetAsDateTime()));
    }
}

void TTVMevizakItem::Save()
{
    TQDMparamsItem* number = FindParam(kNumber);
    // Draws a number only when the record has a number parameter and it is blank after trimming.
    const bool draw = number && number->GetText().trimmed().isEmpty();
    if (draw) {
        // The year comes from the start date, or from today when the start date is invalid.
        QDate start = DateParam(kStart);
        if (!start.isValid())
            start = Today();
        auto series = NewSQLObject<TQDMcisporItem>();
        series->SetModel(Connection());
        // The next number of the type-4 series for that year, formatted by OrderNumber as
        // "Z<year>-<number>".
        number->SetText(OrderNumber(start.year(), series->NextNumber(start.year(), 0, Order::OwnType)));
    }
    try {
        TQDMevizakItem::Save();
    } catch (...) {
        // The drawn number is cleared before the exception is rethrown, so a retried save draws
        // again instead of keeping a number that was never stored.
        if (draw)
            number->SetText(QString());
        throw;
    }
}

TTVMevizakList::TTVMevizakList()
{
    SetTableName(QStringLiteral("evizak"));
    SetItemClass<TTVMevizakItem>();
    SetObjectType(Order::OwnType);
}

// --- TQDMeviproItem ------------------------------------------------------------------------------

TQDMeviproItem::TQDMeviproItem() = default;
TQDMeviproItem::~TQDMeviproItem() = default;

void TQDMeviproItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(Device::ObjectType);
    SetTableCode(Device::TableCode);
}

QString TQDMeviproItem::GetCaption()
{
    return Text(kComponent);
}

QString TQDMeviproItem::Text(const QString& name)
{
    return ParamText(*this, name);
}

void TQDMeviproItem::SetText(const QString& name, const QString& text)
{
    SetParamText(*this, name, text);
}

void TQDMeviproItem::InitNew()
{
    // The owning list's type wins when it is positive. It is set before the inherited InitNew,
    // which then runs under that type.
    if (const TQDMParametryList* list = ParametryList(); list && list->ObjectType() > 0)
        SetObjectType(list->ObjectType());
    TQDMParametryItem::InitNew();
    // The `typobj` field repeats the type the record ended up with.
    if (TZelField* type = FieldByName(QStringLiteral("typobj")))
        type->SetAsInteger(ObjectType());
    if (TQDMparamsItem* start = FindParam(kStart); start && start->GetValueField())
        start->GetValueField()->SetAsDate(FormatSettings::FromQDate(Today()));
}

void TQDMeviproItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    // A change of any of the four organisation parameters drops only that organisation's cache.
    for (TCachedOrganisation* organisation : {&m_owner, &m_landOwner, &m_landManager, &m_connectionOwner}) {
        if (Is(parameter, organisation->Parameter()))
            organisation->Reset();
    }
    const bool component = Is(parameter, kComponent);
    const bool owner = Is(parameter, m_owner.Parameter());
    if (component || owner) {
        const TQDMparamsItem* ownerParameter = FindParam(m_owner.Parameter());
        const bool hasOwner = ownerParameter && RoundedIntegerOrZero(ownerParameter->GetValueField()) > 0;
        // A new component number always rebuilds the identification, but a new owner does so only
        // when the owner ident is above 0. Owner mark "AB" with component "00012" gives "AB00012",
        // no owner gives "X00012", and an owner without a `znafir` parameter gives "00012".
        if (component || hasOwner) {
            const TQDMparamsItem* mark = hasOwner ? GetOwnerOrg().FindParam(QStringLiteral("znafir")) : nullptr;
            const QString prefix = hasOwner ? (mark ? mark->GetText() : QString()) : QStringLiteral("X");
            SetText(kIdentification, prefix + Text(kComponent));
        }
    }
    bool location = false;
    for (const QString& name : kLocation)
        location = location || Is(parameter, name);
    // Skipped while loading, so reading a device does not rewrite its orders.
    if (!location || IsLoading())
        return;
    TQDMzakproList& links = GetOrderLinks();
    for (int i = 0; i < links.Count(); ++i) {
        // An order that cannot be loaded is skipped. All four location values are copied, not only
        // the changed one. The orders change in memory and are stored by their link's Save,
        // because they are then modified.
        TQDMevizakItem* order = links.Link(i)->GetOrder();
        if (!order)
            continue;
        for (const QString& name : {kLocation[0], kLocation[1], kLocation[2], kLocation[3]})
            order->SetText(name, Text(name));
    }
}

void TQDMeviproItem::Validate()
{
    // A link counts when it names a stored order or holds one to be stored with it.
    TQDMzakproList& links = GetOrderLinks();
    bool linked = false;
    // Stops at the first link that names or holds an order.
    for (int i = 0; i < links.Count() && !linked; ++i)
        linked = links.Link(i)->HasOrder();
    // The link check runs before the inherited checks, so a device without an order fails on that
    // message first.
    if (!linked)
        throw AbortError(QStringLiteral("Produkt nemá přiřazenou zakázku!"));
    TQDMParametryItem::Validate();
    if (Text(kComponent).trimmed().isEmpty())
        throw AbortError(QStringLiteral("Není zadáno číslo komponenty"));
}

void TQDMeviproItem::Save()
{
    // The row is stored first so that the links get the device's real ident. It is then marked
    // unmodified so a link's Save does not store it again.
    TQDMParametryItem::Save();
    SetModified(false);
    // Links never asked for were never loaded and have nothing to save.
    if (!m_links)
        return;
    m_links->SetDevice(this, Ident());
    m_links->Save();
}

void TQDMeviproItem::CancelEdit()
{
    TQDMParametryItem::CancelEdit();
    // Links made or orders edited since are forgotten with the rest: the next look reads them.
    m_links.reset();
    m_workReports.reset();
}

void TQDMeviproItem::LoadById(int ident)
{
    // Dropped before loading so that the next GetOrderLinks reads the links of the new ident and
    // not of the previous record.
    m_links.reset();
    m_workReports.reset();
    TQDMParametryItem::LoadById(ident);
}

TQDMzakproList& TQDMeviproItem::GetOrderLinks()
{
    if (!m_links) {
        // A new device gets an empty list. The ident given here is stamped again by Save once the
        // device is stored.
        m_links = LoadBound<TQDMzakproList>(Connection(),
                                            QStringLiteral("SELECT * FROM zakpro WHERE evipro=:evipro ORDER BY ident"),
                                            {{"evipro", Ident()}}, !IsNew() && Ident() > 0);
        m_links->SetDevice(this, Ident());
    }
    return *m_links;
}

TQDMPaymenList& TQDMeviproItem::GetWorkReports()
{
    if (!m_workReports)
        m_workReports = LoadBound<TQDMPaymenList>(
            Connection(),
            QStringLiteral("SELECT * FROM paymen WHERE ident IN (SELECT paymen FROM payzak WHERE typobj=:typobj AND "
                           "refeid IN (SELECT ident FROM zakpro WHERE evipro=:evipro)) ORDER BY ident"),
            {{"typobj", ObjectType()}, {"evipro", Ident()}}, !IsNew() && Ident() > 0);
    return *m_workReports;
}

int TQDMeviproItem::CountSame(const QString& name)
{
    const TQDMparamsItem* parameter = FindParam(name);
    const QString text = parameter ? parameter->GetText().trimmed() : QString();
    // The empty check runs before the definition is read, so a missing parameter returns 0 without
    // being dereferenced.
    if (text.isEmpty() || !parameter->Definition())
        return 0;
    // The definition of this type's parameter, not a fixed ident: every database numbers its
    // definitions itself.
    TSQLListObject rows;
    rows.Create(nullptr);
    rows.SetTableName(QStringLiteral("parval"));
    rows.SetModel(Connection());
    // The definition ident and the text are bound values rather than text pasted into the
    // statement.
    rows.GetParamFields().AddField(QStringLiteral("syspar"), zft_integer)->SetAsInteger(parameter->Definition()->Ident);
    rows.GetParamFields().AddField(QStringLiteral("valstr"), zft_string)->SetAsString(text);
    rows.LoadSQL(QStringLiteral("SELECT COUNT(*) AS pocet FROM parval WHERE syspar=:syspar AND valstr=:valstr"));
    // The count comes back as one row. Without a row the result is 0.
    return rows.Count() > 0 ? IntegerOrZero(*rows.GetItem(0), QStringLiteral("pocet")) : 0;
}

int TQDMeviproItem::CountSameNest()
{
    return CountSame(kNest);
}

int TQDMeviproItem::CountSameConnection()
{
    return CountSame(kConnection);
}

TQDMeviproList::TQDMeviproList()
{
    SetTableName(QStringLiteral("evipro"));
    SetItemClass<TQDMeviproItem>();
    SetObjectType(Device::ObjectType);
}

// --- links ---------------------------------------------------------------------------------------

TQDMzakproItem::TQDMzakproItem() = default;
TQDMzakproItem::~TQDMzakproItem() = default;

TQDMeviproItem* TQDMzakproItem::GetDevice()
{
    // A link in a device's list answers with that device and never loads its own.
    if (auto* list = dynamic_cast<TQDMzakproList*>(OwnerList()); list && list->Device())
        return list->Device();
    if (!m_device) {
        const int ident = IntegerOrZero(*this, QStringLiteral("evipro"));
        // Without a stored `evipro` there is nothing to load. A failed load returns nullptr and
        // caches nothing, so the next call tries again.
        if (ident <= 0)
            return nullptr;
        auto device = NewSQLObject<TQDMeviproItem>();
        device->SetModel(Connection());
        try {
            device->LoadById(ident);
        } catch (const AbortError&) {
            return nullptr;
        }
        m_device = std::move(device);
    }
    return m_device.get();
}

TQDMevizakItem* TQDMzakproItem::GetOrder()
{
    if (!m_order) {
        const int ident = IntegerOrZero(*this, QStringLiteral("evizak"));
        // Like GetDevice: no ident gives nullptr, and a failed load is retried on the next call.
        if (ident <= 0)
            return nullptr;
        auto order = NewSQLObject<TQDMevizakItem>();
        order->SetModel(Connection());
        try {
            order->LoadById(ident);
        } catch (const AbortError&) {
            return nullptr;
        }
        m_order = std::move(order);
    }
    return m_order.get();
}

void TQDMzakproItem::SetOrder(std::unique_ptr<TQDMevizakItem> order)
{
    m_order = std::move(order);
}

bool TQDMzakproItem::HasOrder() const
{
    // True for a held order even before it has been stored.
    return m_order || IntegerOrZero(*this, QStringLiteral("evizak")) > 0;
}

void TQDMzakproItem::Save()
{
    // The row names the order and the device the link holds, however they came to be stored: an
    // order made for a panel may have been stored already when its window was opened again.
    if (m_order) {
        // The held order is saved only when new or modified, and its ident is written only once it
        // is positive.
        if (m_order->IsNew() || m_order->IsModified())
            m_order->Save();
        if (m_order->Ident() > 0)
            FieldByName(QStringLiteral("evizak"))->SetAsInteger(m_order->Ident());
    }
    auto* list = dynamic_cast<TQDMzakproList*>(OwnerList());
    // The list's device takes precedence over one the link loaded itself.
    TQDMeviproItem* device = list && list->Device() ? list->Device() : m_device.get();
    if (device && (device->IsNew() || device->IsModified())) {
        device->Save();
        if (device->Ident() > 0)
            FieldByName(QStringLiteral("evipro"))->SetAsInteger(device->Ident());
    }
    // Applied last, so the list's device ident overrides any `evipro` written above.
    if (list && list->DeviceIdent() > 0)
        FieldByName(QStringLiteral("evipro"))->SetAsInteger(list->DeviceIdent());
    // The row itself is saved only after the order and device idents are in it.
    TSQLItemObject::Save();
}

TQDMzakproList::TQDMzakproList()
{
    SetTableName(QStringLiteral("zakpro"));
    SetItemClass<TQDMzakproItem>();
}

TQDMzakproItem* TQDMzakproList::Link(int index) const
{
    // nullptr when the item at this index is not a link.
    return dynamic_cast<TQDMzakproItem*>(GetItem(index));
}

void TQDMzakproList::Save()
{
    // Noted for rollback before anything is written, then deletions before the remaining links.
    NoteForRollback();
    SaveDeletions();
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Save();
    SetModified(false);
}

TQDMzakproItem& NewOrderLink(TQDMeviproItem& device)
{
    // The cast relies on the item class this list sets in its constructor.
    auto* link = static_cast<TQDMzakproItem*>(device.GetOrderLinks().NewItem());
    link->SetModel(device.Connection());
    link->SetNew(true);
    link->InitNew();
    link->BeginEdit();
    auto order = NewSQLObject<TQDMevizakItem>();
    order->SetModel(device.Connection());
    // Set before InitNew, because InitNew copies the number and location from the device.
    order->SetCreatingFor(&device);
    order->SetNew(true);
    order->InitNew();
    // Forced to type 3 after InitNew.
    order->SetObjectType(Order::ObjectType);
    order->BeginEdit();
    link->SetOrder(std::move(order));
    return *link;
}

void RegisterOrderClasses()
{
    // A registration is detected by this one class name, so a second call returns before
    // registering anything.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMevizakItem")))
        return;
    RegisterObjectClass<TQDMevizakList>(QStringLiteral("TQDMevizakList"));
    RegisterObjectClass<TQDMevizakItem>(QStringLiteral("TQDMevizakItem"));
    RegisterObjectClass<TTVMevizakList>(QStringLiteral("TTVMevizakList"));
    RegisterObjectClass<TTVMevizakItem>(QStringLiteral("TTVMevizakItem"));
    RegisterObjectClass<TQDMeviproList>(QStringLiteral("TQDMeviproList"));
    RegisterObjectClass<TQDMeviproItem>(QStringLiteral("TQDMeviproItem"));
    RegisterObjectClass<TQDMzakproList>(QStringLiteral("TQDMzakproList"));
    RegisterObjectClass<TQDMzakproItem>(QStringLiteral("TQDMzakproItem"));
}

} // namespace beacon
