/*
 * Keeps work reports: a report row (`paymen`) with derived end and total, and two child lists that
 * load on first use, links to records by object type and ident (`payzak`) and workers by user
 * (`payusr`). Setting the quantity, start or unit price recomputes the end and the total, unless
 * the row is being loaded. Saving a report writes its own row first and then each loaded child
 * list in list order; each child row takes the report's ident just before it is written. Links
 * build and cache their records through the object linker, and workers cache their users, failed
 * loads included. Free functions load a filtered list, link an order found by a number, read the
 * workers of a whole list in two statements, make a new report for records, and register the
 * classes.
 */
#include "modules/workreports/records/workreports.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramrecord.h"
#include "rights/users.h"

#include <QHash>

#include <cmath>

namespace beacon {

namespace {

const QString kName = QStringLiteral("nazpol");
const QString kQuantity = QStringLiteral("mnopol");
const QString kUnit = QStringLiteral("jedpol");
const QString kUnitPrice = QStringLiteral("jedcen");
const QString kTotal = QStringLiteral("celcen");
const QString kStart = QStringLiteral("platod");
const QString kEnd = QStringLiteral("platdo");
const QString kReport = QStringLiteral("paymen");
const QString kType = QStringLiteral("typobj");
const QString kRecord = QStringLiteral("refeid");
const QString kUser = QStringLiteral("usride");

double FloatOf(const TSQLItemObject& item, const QString& name)
{
    // A missing field, an empty one or text that does not convert all count as 0, so derived
    // values never fail on half-filled input.
    const TZelField* field = item.FieldByName(name);
    if (!field || field->IsEmpty())
        return 0;
    try {
        return field->GetAsFloat();
    } catch (const ConvertError&) {
        return 0;
    }
}

// A child row takes the ident of the report that owns its list.
void TakeReportIdent(TSQLItemObject& row)
{
    // Only rows whose list is owned by a report get the ident; it is read at save time, after
    // TQDMPaymenItem::Save has written the report row, so the children of a new report get the
    // ident that save produced.
    TSQLListObject* list = row.OwnerList();
    auto* report = list ? dynamic_cast<TQDMPaymenItem*>(list->Owner()) : nullptr;
    if (!report)
        return;
    if (TZelField* field = row.FieldByName(kReport))
        field->SetAsInteger(report->Ident());
}

template <class List>
std::unique_ptr<List> LoadChildren(TQDMPaymenItem& report, const QString& statement)
{
    // The report is passed as the list's owner, which TakeReportIdent and the workers' Validate
    // look up; a new or unsaved report gets an empty list without a query.
    auto list = NewSQLObject<List>(&report);
    list->SetModel(report.Connection());
    if (!report.IsNew() && report.Ident() > 0) {
        list->GetParamFields().AddField(kReport, zft_integer)->SetAsInteger(report.Ident());
        list->LoadSQL(statement);
    }
    return list;
}

// Saves the rows of a child list in list order (the list's own save goes from the last), so the
// idents, which give the order of a loaded list, keep the order the user made.
void SaveInListOrder(TSQLListObject& list)
{
    // Deleted rows are removed before new and changed rows are written; unchanged rows are not
    // saved again, and the list ends up unmodified.
    list.NoteForRollback();
    list.SaveDeletions();
    for (int i = 0; i < list.Count(); ++i) {
        TSQLItemObject* row = list.GetItem(i);
        if (row->IsNew() || row->IsModified())
            row->Save();
    }
    list.SetModified(false);
}

} // namespace

double WorkReportStart(const QDateTime& now)
{
    const QTime time = now.time();
    // Counts whole half hours of the day, rounding down, with minute 30 itself still on the full
    // hour; seconds are ignored. 10:45 gives 2·10+1 = 21, and 21/48 of a day added to the date
    // gives 10:30.
    const int halfHours = 2 * time.hour() + (time.minute() > 30 ? 1 : 0);
    return FormatSettings::FromQDate(now.date()) + halfHours / 48.0;
}

double PricePerLink(double total, int links)
{
    // Above two links the total is divided by one less than their count: 1000 over 3 links is 500,
    // over 4 it is 333.33; zero, one or two links bill the whole total.
    return links - 1 > 1 ? total / (links - 1) : total;
}

// --- TQDMPaymenItem --------------------------------------------------------------------------------

TQDMPaymenItem::TQDMPaymenItem() = default;
TQDMPaymenItem::~TQDMPaymenItem() = default;

void TQDMPaymenItem::InitNew()
{
    TSQLItemObject::InitNew();
    if (TZelField* start = FieldByName(kStart))
        start->SetAsDateTime(WorkReportStart(QDateTime::currentDateTime()));
}

void TQDMPaymenItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    // While a derived field is being set, its own FieldChanged returns here, so setting the end
    // and the total does not recurse; rows being loaded keep the values stored with them.
    if (m_deriving || IsLoading())
        return;
    const QString& name = field.Name();
    // Only the quantity, the start and the unit price trigger a recomputation, compared without
    // case; a changed unit takes effect at the next of these.
    const bool quantity = name.compare(kQuantity, Qt::CaseInsensitive) == 0;
    m_deriving = true;
    try {
        if (quantity || name.compare(kStart, Qt::CaseInsensitive) == 0)
            UpdateEnd();
        if (quantity || name.compare(kUnitPrice, Qt::CaseInsensitive) == 0)
            UpdateTotal();
    } catch (...) {
        // The flag is cleared before rethrowing, otherwise every later change would skip the
        // derivation.
        m_deriving = false;
        throw;
    }
    m_deriving = false;
}

void TQDMPaymenItem::UpdateEnd()
{
    TZelField* start = FieldByName(kStart);
    TZelField* end = FieldByName(kEnd);
    if (!start || !end)
        return;
    // An empty start empties the end.
    if (start->IsEmpty()) {
        end->SetText(QString());
        return;
    }
    double value = start->GetAsDateTime();
    // Hours are added as fractions of a day: 2.5 hours add 2.5/24, so 08:00 ends at 10:30; any
    // other unit leaves the end at the start.
    if (IntegerOrZero(*this, kUnit) == WorkReport::UnitHours)
        value += FloatOf(*this, kQuantity) / 24.0;
    end->SetAsDateTime(value);
}

void TQDMPaymenItem::UpdateTotal()
{
    // Total = quantity × unit price, with a missing or empty part counting as 0.
    if (TZelField* total = FieldByName(kTotal))
        total->SetAsFloat(FloatOf(*this, kQuantity) * FloatOf(*this, kUnitPrice));
}

void TQDMPaymenItem::Validate()
{
    TSQLItemObject::Validate();
    // GetLinks reads the links from the database if they were not read yet, so a stored report is
    // checked against its saved links.
    if (GetLinks().Count() == 0)
        throw AbortError(QStringLiteral("nebyla přidána žádná zakázka"));
}

void TQDMPaymenItem::Save()
{
    // The row is saved first so that it has the ident its children take in their own Save; child
    // lists that were never loaded are left alone.
    TSQLItemObject::Save();
    if (m_links)
        SaveInListOrder(*m_links);
    if (m_workers)
        SaveInListOrder(*m_workers);
}

void TQDMPaymenItem::Delete()
{
    // A stored report's links and workers are deleted through their lists before the row; a new
    // report has none in the database.
    if (!IsNew() && Ident() > 0) {
        GetLinks().DeleteAll();
        m_links->Save();
        GetWorkers().DeleteAll();
        m_workers->Save();
    }
    TSQLItemObject::Delete();
}

void TQDMPaymenItem::LoadById(int ident)
{
    // The child lists belong to the previous ident, so they are dropped and reload on their next
    // access.
    m_links.reset();
    m_workers.reset();
    TSQLItemObject::LoadById(ident);
}

TQDMPayzakList& TQDMPaymenItem::GetLinks()
{
    // Read once on first use and ordered by ident, which SaveInListOrder keeps in the order the
    // user made.
    if (!m_links)
        m_links = LoadChildren<TQDMPayzakList>(*this, QStringLiteral("SELECT * FROM payzak WHERE paymen=:paymen ORDER BY ident"));
    return *m_links;
}

TQDMPayusrList& TQDMPaymenItem::GetWorkers()
{
    if (!m_workers)
        m_workers = LoadChildren<TQDMPayusrList>(*this, QStringLiteral("SELECT * FROM payusr WHERE paymen=:paymen ORDER BY ident"));
    return *m_workers;
}

void TQDMPaymenItem::SetWorkers(std::unique_ptr<TQDMPayusrList> workers)
{
    // Takes over a list filled elsewhere, as LoadWorkersOfList does, so GetWorkers no longer
    // queries.
    m_workers = std::move(workers);
}

void TQDMPaymenItem::AddLink(int objectType, int ident)
{
    TQDMPayzakList& links = GetLinks();
    // The same record under the same object type is refused; whether the record exists is not
    // checked here.
    if (links.FindLink(objectType, ident))
        throw AbortError(QStringLiteral("Tento záznam je již k výkazu připojen"));
    TSQLItemObject* link = links.NewItem();
    link->SetModel(links.Connection());
    link->SetNew(true);
    link->InitNew();
    link->BeginEdit();
    link->FieldByName(kType)->SetAsInteger(objectType);
    link->FieldByName(kRecord)->SetAsInteger(ident);
    link->EndEdit();
}

void TQDMPaymenItem::AddWorker(int user)
{
    TQDMPayusrList& workers = GetWorkers();
    // No duplicate or pay-unit check is made here; TQDMPayusrItem::Validate checks the unit.
    TSQLItemObject* worker = workers.NewItem();
    worker->SetModel(workers.Connection());
    worker->SetNew(true);
    worker->InitNew();
    worker->BeginEdit();
    worker->FieldByName(kUser)->SetAsInteger(user);
    worker->EndEdit();
}

double TQDMPaymenItem::PricePerLink()
{
    // Uses the stored total as it stands; nothing is recomputed here.
    return beacon::PricePerLink(FloatOf(*this, kTotal), GetLinks().Count());
}

QString TQDMPaymenItem::LinkedNumbers()
{
    QStringList numbers;
    TQDMPayzakList& links = GetLinks();
    for (int i = 0; i < links.Count(); ++i)
        numbers << links.Link(i)->LinkNumber();
    return numbers.join(QStringLiteral(", "));
}

QString TQDMPaymenItem::WorkerNames()
{
    QStringList names;
    TQDMPayusrList& workers = GetWorkers();
    for (int i = 0; i < workers.Count(); ++i) {
        TQDMusrideItem* user = workers.Worker(i)->GetUser();
        // An unknown user gives an empty name at its position, as in "Klára Malá, ".
        names << (user ? user->RealName() : QString());
    }
    return names.join(QStringLiteral(", "));
}

TQDMPaymenList::TQDMPaymenList()
{
    SetTableName(QStringLiteral("paymen"));
    SetItemClass<TQDMPaymenItem>();
}

TQDMPaymenItem* TQDMPaymenList::ItemAt(int index) const
{
    // An index out of range gives nullptr.
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TQDMPaymenItem*>(GetItem(index));
}

// --- links -----------------------------------------------------------------------------------------

TQDMPayzakItem::TQDMPayzakItem() = default;
TQDMPayzakItem::~TQDMPayzakItem() = default;

void TQDMPayzakItem::Save()
{
    TakeReportIdent(*this);
    TSQLItemObject::Save();
}

int TQDMPayzakItem::ObjectType() const
{
    return IntegerOrZero(*this, kType);
}

int TQDMPayzakItem::RecordIdent() const
{
    return IntegerOrZero(*this, kRecord);
}

TQDMParametryItem* TQDMPayzakItem::GetRecord()
{
    const int type = ObjectType();
    const int ident = RecordIdent();
    // The record is cached per object type and ident, failures included: m_failed stays set until
    // a load succeeds, so a record that is gone is queried once and then gives nullptr on every
    // call until the link's type or ident changes.
    if (type == m_loadedType && ident == m_loadedIdent && (m_record || m_failed))
        return m_failed ? nullptr : m_record.get();
    m_loadedType = type;
    m_loadedIdent = ident;
    m_failed = true;
    // The record object is reused for the same type and rebuilt only when the type changes.
    if (!m_record || m_record->ObjectType() != type) {
        m_record.reset();
        if (!CurrentLinker() || ident <= 0)
            return nullptr;
        try {
            // The linker creates the class registered for the type; only parameter records are
            // accepted, and ownership moves to m_record only after the cast succeeds.
            std::unique_ptr<TSQLObject> object = Linker().GetItemClass(type).NewObject(nullptr);
            auto* record = dynamic_cast<TQDMParametryItem*>(object.get());
            if (!record)
                return nullptr;
            object.release();
            m_record.reset(record);
            m_record->SetObjectType(type);
        } catch (const AbortError& e) {
            // Logged once per type and ident, as the failure stays cached.
            WriteLog(QStringLiteral("Výkaz práce: záznam typu %1 nelze vytvořit: %2").arg(type).arg(e.message()));
            return nullptr;
        }
    }
    TZelDBModel* connection = Connection();
    // The link's own connection comes first, else the application's.
    if (!connection && CurrentAppContext())
        connection = &App().GetConnection();
    m_record->SetModel(connection);
    try {
        m_record->LoadById(ident);
    } catch (const AbortError&) {
        // The record is gone or may not be read: the link stays, with an empty caption.
        return nullptr;
    }
    m_failed = false;
    return m_record.get();
}

QString TQDMPayzakItem::RecordCaption()
{
    TQDMParametryItem* record = GetRecord();
    return record ? record->GetCaption() : QString();
}

QString TQDMPayzakItem::RecordParamText(const QString& name)
{
    TQDMParametryItem* record = GetRecord();
    if (!record)
        return QString();
    const TQDMparamsItem* parameter = record->FindParam(name);
    return parameter ? parameter->GetText() : QString();
}

QString TQDMPayzakItem::LinkNumber()
{
    TQDMParametryItem* record = GetRecord();
    if (!record)
        return QString();
    const TQDMparamsItem* number = record->FindParam(QStringLiteral("ciszak"));
    // When the record's type has the `ciszak` parameter its text is used, empty when unset; types
    // without it show the record's caption.
    return number ? number->GetText() : record->GetCaption();
}

TQDMPayzakList::TQDMPayzakList()
{
    SetTableName(QStringLiteral("payzak"));
    SetItemClass<TQDMPayzakItem>();
}

TQDMPayzakItem* TQDMPayzakList::Link(int index) const
{
    return static_cast<TQDMPayzakItem*>(GetItem(index));
}

TQDMPayzakItem* TQDMPayzakList::FindLink(int objectType, int ident) const
{
    for (int i = 0; i < Count(); ++i) {
        TQDMPayzakItem* link = Link(i);
        if (link->ObjectType() == objectType && link->RecordIdent() == ident)
            return link;
    }
    return nullptr;
}

// --- workers ---------------------------------------------------------------------------------------

TQDMPayusrItem::TQDMPayusrItem() = default;
TQDMPayusrItem::~TQDMPayusrItem() = default;

void TQDMPayusrItem::Save()
{
    TakeReportIdent(*this);
    TSQLItemObject::Save();
}

int TQDMPayusrItem::UserIdent() const
{
    return IntegerOrZero(*this, kUser);
}

TQDMusrideItem* TQDMPayusrItem::GetUser()
{
    const int ident = UserIdent();
    // Cached per user ident, failures included, in the same way as the link's GetRecord.
    if (m_user && ident == m_loadedUser)
        return m_failed ? nullptr : m_user.get();
    if (!m_user) {
        m_user = NewSQLObject<TQDMusrideItem>();
    }
    m_loadedUser = ident;
    m_failed = true;
    TZelDBModel* connection = Connection();
    if (!connection && CurrentAppContext())
        connection = &App().GetConnection();
    m_user->SetModel(connection);
    // Without a connection or with an ident of 0 or below, the failure is cached and nullptr
    // returned.
    if (ident <= 0 || !connection)
        return nullptr;
    try {
        m_user->LoadById(ident);
    } catch (const AbortError&) {
        return nullptr;
    }
    m_failed = false;
    return m_user.get();
}

void TQDMPayusrItem::SetUser(TQDMusrideItem* user)
{
    // Fills the cache from a user read elsewhere, keyed by this row's own user ident; a null user
    // records a failure, so GetUser answers without a query.
    m_loadedUser = UserIdent();
    m_failed = user == nullptr;
    if (!m_user)
        m_user = NewSQLObject<TQDMusrideItem>();
    m_user->SetModel(Connection());
    if (user) {
        m_user->SetFields(user->GetFields());
        m_user->SetIdent(user->Ident());
    }
}

void TQDMPayusrItem::Validate()
{
    TSQLItemObject::Validate();
    TSQLListObject* list = OwnerList();
    auto* report = list ? dynamic_cast<TQDMPaymenItem*>(list->Owner()) : nullptr;
    TQDMusrideItem* own = GetUser();
    // Nothing is checked for a row outside a report or with an unknown user.
    if (!report || !own)
        return;
    const int unit = IntegerOrZero(*own, QStringLiteral("payjed"));
    double rate = FloatOf(*own, QStringLiteral("paycen"));
    TQDMPayusrList& workers = report->GetWorkers();
    // Every other worker with a known user must share this worker's pay unit, and the rates of all
    // are added into the report's unit price, e.g. 300 + 250 = 550 for two workers.
    for (int i = 0; i < workers.Count(); ++i) {
        TQDMPayusrItem* other = workers.Worker(i);
        if (other == this)
            continue;
        TQDMusrideItem* user = other->GetUser();
        if (!user)
            continue;
        if (IntegerOrZero(*user, QStringLiteral("payjed")) != unit)
            throw AbortError(QStringLiteral("nelze míchat hrušky s jablkama :)"));
        rate += FloatOf(*user, QStringLiteral("paycen"));
    }
    if (TZelField* price = report->FieldByName(kUnitPrice))
        price->SetAsFloat(rate);
}

TQDMPayusrList::TQDMPayusrList()
{
    SetTableName(QStringLiteral("payusr"));
    SetItemClass<TQDMPayusrItem>();
}

TQDMPayusrItem* TQDMPayusrList::Worker(int index) const
{
    return static_cast<TQDMPayusrItem*>(GetItem(index));
}

// --- loading and making reports ----------------------------------------------------------------------

void LoadWorkReports(TQDMPaymenList& list, int worker, const QDate& from, const QDate& to)
{
    TZelFields& params = list.GetParamFields();
    QString statement = QStringLiteral("SELECT * FROM paymen WHERE ");
    // A worker of 0 or below loads the reports of everyone.
    if (worker > 0) {
        params.AddField(QStringLiteral("worker"), zft_integer)->SetAsInteger(worker);
        statement += QStringLiteral("ident IN (SELECT paymen FROM payusr WHERE usride=:worker) AND ");
    }
    params.AddField(QStringLiteral("dayfrom"), zft_datetime)->SetAsDateTime(FormatSettings::FromQDate(from));
    // The whole last day: everything that ends before the next midnight.
    params.AddField(QStringLiteral("dayafter"), zft_datetime)->SetAsDateTime(FormatSettings::FromQDate(to.addDays(1)));
    // Filters on the end and sorts by start, then ident: with `to` on 31 May the bound is 1 June
    // 00:00, so 31 May 23:59 is in and 1 June 00:00 is out.
    statement += QStringLiteral("platdo>=:dayfrom AND platdo<:dayafter ORDER BY platod, ident");
    list.LoadSQL(statement);
}

bool AddOrderByNumber(TQDMPaymenItem& report, TWorkReportSearch search, const QString& number)
{
    // Surrounding blanks are dropped; an empty number returns false without a query.
    const QString typed = number.trimmed();
    if (typed.isEmpty())
        return false;
    // Parameter values name their record by table code: 3 for orders (`evizak`), 2 for devices
    // (`evipro`). The order number is the parameter `ciszak` of whichever order type.
    const QString statement = search == TWorkReportSearch::OrderNumber
        ? QStringLiteral("SELECT ident, typobj FROM evizak WHERE ident IN (SELECT refeid FROM parval WHERE reftbl=3 "
                         "AND valstr=:num AND syspar IN (SELECT ident FROM syspar WHERE nazpar='ciszak')) ORDER BY ident")
        : QStringLiteral("SELECT ident, typobj FROM evizak WHERE ident IN (SELECT evizak FROM zakpro WHERE evipro IN "
                         "(SELECT refeid FROM parval WHERE reftbl=2 AND valstr=:num)) ORDER BY ident");
    auto orders = NewSQLObject<TSQLListObject>();
    orders->SetTableName(QStringLiteral("evizak"));
    orders->SetModel(report.Connection());
    orders->GetParamFields().AddField(QStringLiteral("num"), zft_string)->SetAsString(typed);
    orders->LoadSQL(statement);
    // No match returns false; of several matches the order with the lowest ident is linked, and
    // AddLink throws if it is already linked.
    if (orders->Count() == 0)
        return false;
    TSQLItemObject& order = *orders->GetItem(0);
    report.AddLink(IntegerOrZero(order, kType), IntegerOrZero(order, QStringLiteral("ident")));
    return true;
}

void LoadWorkersOfList(TQDMPaymenList& list)
{
    QStringList idents;
    std::vector<TQDMPaymenItem*> reports;
    for (int i = 0; i < list.Count(); ++i) {
        TQDMPaymenItem* report = list.ItemAt(i);
        // Skips reports whose workers were already read, and new or unsaved ones.
        if (!report->WorkersLoaded() && !report->IsNew() && report->Ident() > 0) {
            idents << QString::number(report->Ident());
            reports.push_back(report);
        }
    }
    if (reports.empty())
        return;
    // Whole numbers of the records themselves, never text from outside.
    const QString among = idents.join(u',');
    TQDMPayusrList rows;
    rows.SetModel(list.Connection());
    rows.LoadSQL(QStringLiteral("SELECT * FROM payusr WHERE paymen IN (%1) ORDER BY ident").arg(among));
    TQDMusrideList users;
    users.SetModel(list.Connection());
    users.LoadSQL(QStringLiteral("SELECT * FROM usride WHERE ident IN (SELECT usride FROM payusr WHERE paymen IN (%1))").arg(among));
    QHash<int, TQDMPayusrList*> byReport;
    // Each report gets an empty list before the rows are sorted in, so a report without rows keeps
    // an empty list and does not query later.
    for (TQDMPaymenItem* report : reports) {
        auto workers = NewSQLObject<TQDMPayusrList>(report);
        workers->SetModel(report->Connection());
        byReport.insert(report->Ident(), workers.get());
        report->SetWorkers(std::move(workers));
    }
    for (int i = 0; i < rows.Count(); ++i) {
        TQDMPayusrItem& row = *rows.Worker(i);
        TQDMPayusrList* workers = byReport.value(IntegerOrZero(row, kReport));
        if (!workers)
            continue;
        auto* worker = static_cast<TQDMPayusrItem*>(workers->NewItem());
        worker->SetModel(workers->Connection());
        // The row is copied with its ident into the report's own list and marked unmodified, so a
        // save writes only later changes and a deletion removes the real row.
        worker->SetFields(row.GetFields());
        worker->SetIdent(row.Ident());
        workers->AddItem(worker);
        worker->SetModified(false);
        // FindUser gives null for a user without a usride row, such as 404, and SetUser caches
        // that as a failure.
        worker->SetUser(users.FindUser(worker->UserIdent()));
    }
    // Adding rows marks the lists modified, which is reset here so the lists count as freshly
    // read.
    for (TQDMPayusrList* workers : byReport)
        workers->SetModified(false);
}

std::unique_ptr<TQDMPaymenItem> NewWorkReport(TZelDBModel& connection, const std::vector<int>& idents, int objectType)
{
    auto report = NewSQLObject<TQDMPaymenItem>();
    report->SetModel(&connection);
    report->InitNew();
    report->SetNew(true);
    report->BeginEdit();
    // AddLink throws on an ident repeated in the vector; the report is left in edit.
    for (int ident : idents)
        report->AddLink(objectType, ident);
    return report;
}

void RegisterWorkReportClasses()
{
    // A second call does nothing.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TQDMPaymenItem")))
        return;
    RegisterObjectClass<TQDMPaymenList>(QStringLiteral("TQDMPaymenList"));
    RegisterObjectClass<TQDMPaymenItem>(QStringLiteral("TQDMPaymenItem"));
    RegisterObjectClass<TQDMPayzakList>(QStringLiteral("TQDMPayzakList"));
    RegisterObjectClass<TQDMPayzakItem>(QStringLiteral("TQDMPayzakItem"));
    RegisterObjectClass<TQDMPayusrList>(QStringLiteral("TQDMPayusrList"));
    RegisterObjectClass<TQDMPayusrItem>(QStringLiteral("TQDMPayusrItem"));
}

} // namespace beacon
