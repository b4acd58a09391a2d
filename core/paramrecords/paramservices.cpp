#include "paramrecords/paramservices.h"

#include "base/appcontext.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "global/clientglobal.h"
#include "paramrecords/paramrecord.h"
#include "records/listcache.h"
#include "rights/recordrights.h"

#include <atomic>
#include <thread>

namespace beacon {

TParamValueList::~TParamValueList() = default;
TParamServices::~TParamServices() = default;
TQDMReminderHost::~TQDMReminderHost() = default;

void TQDMReminderHost::WriteTasksXML(TQDMParametryItem&, TWRXMLList&, int) {}

namespace {

// The process's services and the thread that installed them (the one thread whose records may
// use them); the services of the calling thread's scope, when it has one.
std::atomic<TParamServices*> g_services{nullptr};
std::atomic<std::thread::id> g_servicesThread{};
thread_local TParamServices* t_scopeServices = nullptr;
TQDMReminderHost* g_reminders = nullptr;

const QString kCisval = QStringLiteral("cisval");
const QString kCiscap = QStringLiteral("ciscap");

// The values a kind-5 parameter offers, read from a list the client keeps: the merged values of a
// code list (which can take new values) or the pick list of a definition's `extsql` (which
// cannot). The list itself stays the one owner of its rows; nothing is copied.
class TCachedValueList : public TParamValueList
{
public:
    TCachedValueList(TSQLListObject& values, TQDMCislstItem* codeList) : m_values(values), m_codeList(codeList) {}

    QString CaptionOf(int value) override
    {
        for (int i = 0; i < m_values.Count(); ++i) {
            const TSQLItemObject* item = m_values.GetItem(i);
            if (!TextOrEmpty(*item, kCisval).isEmpty() && RoundedIntegerOrZero(*item, kCisval) == value)
                return TextOrEmpty(*item, kCiscap);
        }
        return QString();
    }

    std::optional<int> FindByCaption(const QString& caption) override
    {
        for (int i = 0; i < m_values.Count(); ++i) {
            const TSQLItemObject* item = m_values.GetItem(i);
            if (TextOrEmpty(*item, kCiscap).compare(caption, Qt::CaseInsensitive) == 0)
                return RoundedIntegerOrZero(*item, kCisval);
        }
        return std::nullopt;
    }

    bool HasTable() const override { return m_codeList != nullptr; }

    // The code list numbers the value (and renumbers it when another user took the number
    // meanwhile). A value added to a user's own list is a row of the user table, like the rest of
    // that list.
    int AddValue(TZelDBModel& connection, const QString& caption) override
    {
        if (!m_codeList)
            throw AbortError(QStringLiteral("Výběr hodnot nelze doplnit: %1").arg(caption));
        TQDMCisvalList& values = m_codeList->GetValues();
        auto* item = static_cast<TQDMCisvalItem*>(values.NewItem());
        try {
            item->SetModel(&connection);
            item->InitNew();
            item->SetNew(true);
            item->SetSystem(m_codeList->IsSystem());
            item->BeginEdit();
            item->FieldByName(kCiscap)->SetText(caption);
            item->EndEdit(); // appends it to the cached values
            item->Save();
        } catch (...) {
            values.FreeItem(item);
            throw;
        }
        // Written inside the caller's bracket; kept afterwards on the list's own connection,
        // which lives as long as the cached list.
        item->SetModel(values.Connection());
        return item->Value();
    }

    void ForgetValue(int value) override
    {
        for (int i = m_values.Count() - 1; i >= 0; --i) {
            TSQLItemObject* item = m_values.GetItem(i);
            if (!TextOrEmpty(*item, kCisval).isEmpty() && RoundedIntegerOrZero(*item, kCisval) == value)
                m_values.FreeItem(item);
        }
    }

    TSQLListObject* Rows() override { return &m_values; }

private:
    TSQLListObject& m_values;
    TQDMCislstItem* m_codeList;
};

} // namespace

TParamServices* InstalledParamServices()
{
    if (t_scopeServices)
        return t_scopeServices;
    TParamServices* services = g_services.load(std::memory_order_acquire);
    return services && g_servicesThread.load(std::memory_order_acquire) == std::this_thread::get_id() ? services : nullptr;
}

TParamServices* SetParamServices(TParamServices* services)
{
    g_servicesThread.store(std::this_thread::get_id(), std::memory_order_release);
    return g_services.exchange(services, std::memory_order_acq_rel);
}

TQDMReminderHost* InstalledReminderHost()
{
    return g_reminders;
}

TQDMReminderHost* SetReminderHost(TQDMReminderHost* host)
{
    TQDMReminderHost* previous = g_reminders;
    g_reminders = host;
    return previous;
}

int CurrentUser()
{
    const AppContext* context = CurrentAppContext();
    return context ? context->CurrentUserIdent() : 0;
}

std::unique_ptr<TParamServices> DefaultParamServices()
{
    // The process's services serve the thread that installed them; another thread gets their
    // rule over lists of its own.
    if (TParamServices* installed = g_services.load(std::memory_order_acquire);
        installed && g_servicesThread.load(std::memory_order_acquire) != std::this_thread::get_id())
        return installed->ForAnotherThread();
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext())) {
        const auto user = [global] { return global->CurrentUserIdent(); };
        // The client's shared lists belong to its main connection and its own thread.
        if (global->OnOwnerThread())
            return std::make_unique<TListParamServices>(global->Lists(), user);
        return std::make_unique<TSqlParamServices>(user, true);
    }
    return std::make_unique<TSqlParamServices>();
}

TThreadParamServices::TThreadParamServices()
    : m_services(DefaultParamServices())
    , m_previous(t_scopeServices)
{
    t_scopeServices = m_services.get();
}

TThreadParamServices::~TThreadParamServices()
{
    t_scopeServices = m_previous;
}

// --- the rule ---------------------------------------------------------------------------------------

TListParamServices::TListParamServices(std::function<int()> currentUser)
    : m_currentUser(std::move(currentUser))
    , m_rights(std::make_unique<TRecordRights>())
{
}

TListParamServices::TListParamServices(TListCache& lists, std::function<int()> currentUser)
    : m_lists(&lists)
    , m_currentUser(std::move(currentUser))
    , m_rights(std::make_unique<TRecordRights>())
{
}

TListParamServices::~TListParamServices() = default;

std::unique_ptr<TParamServices> TListParamServices::ForAnotherThread() const
{
    return std::make_unique<TSqlParamServices>(m_currentUser, true);
}

TListCache& TListParamServices::Lists(TZelDBModel&)
{
    return *m_lists;
}

const std::vector<TParamDefinition>& TListParamServices::Definitions(TZelDBModel& connection, int typobj)
{
    const auto found = m_definitions.find(typobj);
    if (found != m_definitions.end())
        return found->second;
    TListCache& lists = Lists(connection);
    std::vector<TParamDefinition> definitions;
    if (TQDMsysparList* rows = GetApplications(lists).GetDefinitions(typobj)) {
        definitions.reserve(rows->Count());
        for (int i = 0; i < rows->Count(); ++i) {
            TQDMsysparItem& row = *rows->GetDefinition(i);
            TParamDefinition d;
            d.Ident = row.Ident();
            d.Typobj = typobj;
            d.Nazpar = row.Name();
            d.Typpar = row.Kind();
            d.Defval = TextOrEmpty(row, QStringLiteral("defval"));
            d.Glopar = RoundedIntegerOrZero(row, QStringLiteral("glopar"));
            d.Cappar = TextOrEmpty(row, QStringLiteral("cappar"));
            d.Hlpint = RoundedIntegerOrZero(row, QStringLiteral("hlpint"));
            d.Reftrg = TextOrEmpty(row, QStringLiteral("reftrg"));
            d.Stdusr = RoundedIntegerOrZero(row, QStringLiteral("stdusr"));
            if (d.Typpar == ParamKind::CodeValue) {
                TQDMCislstList& codeLists = GetCodeLists(lists);
                if (TSQLListObject* values = row.GetValueList(codeLists)) {
                    const bool pickList = !TextOrEmpty(row, QStringLiteral("extsql")).trimmed().isEmpty();
                    d.Values = std::make_shared<TCachedValueList>(*values, pickList ? nullptr : codeLists.FindList(d.Glopar));
                }
            }
            definitions.push_back(std::move(d));
        }
    }
    return m_definitions.emplace(typobj, std::move(definitions)).first->second;
}

QString TListParamServices::TypeCaption(TZelDBModel& connection, int typobj)
{
    return GetCodeLists(Lists(connection)).FindValueCaption(CodeList::ObjectTypes, typobj);
}

QString TListParamServices::AddReadRights(const QString& text, int user)
{
    return AddReadRightsCondition(text, user);
}

bool TListParamServices::HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right,
                                  int user)
{
    const int current = m_currentUser ? m_currentUser() : 0;
    // Nobody logged in: no rights, and no list of groups is needed to say so.
    if ((user == 0 ? current : user) <= 0)
        return false;
    return RecordHasRight(record, *m_rights, right, user, GetUserGroups(Lists(connection)), current);
}

// --- lists of its own -------------------------------------------------------------------------------

TSqlParamServices::TSqlParamServices() : TSqlParamServices(CurrentUser, false) {}

TSqlParamServices::TSqlParamServices(std::function<int()> currentUser, bool actsForUser)
    : TListParamServices(std::move(currentUser))
    , m_actsForUser(actsForUser)
{
}

TSqlParamServices::~TSqlParamServices() = default;

std::unique_ptr<TParamServices> TSqlParamServices::ForAnotherThread() const
{
    return std::make_unique<TSqlParamServices>(CurrentUserSource(), m_actsForUser);
}

TListCache& TSqlParamServices::Lists(TZelDBModel& connection)
{
    if (!m_ownLists) {
        TZelDBModel* bound = &connection;
        m_ownLists = std::make_unique<TListCache>([bound]() -> TZelDBModel& { return *bound; });
        SetLists(*m_ownLists);
    }
    return *m_ownLists;
}

} // namespace beacon
