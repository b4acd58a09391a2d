#pragma once
// What parameter-driven records ask of the rest of the system: the definitions of an object type
// with the values their code-list parameters offer, the caption of a type, the read-rights
// condition of list queries and the rights of a record. One rule serves every program; only where
// its lists come from differs: inside the running client from the client's shared lists (so the
// records see what the rest of the client sees), elsewhere from lists of its own on plain queries.
// The calendar side of date parameters is reached through TQDMReminderHost, which the calendar
// installs.
#include "records/recordbase.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace beacon {

class TListCache;
class TRecordRights;
class TQDMparamsItem;
class TQDMParametryItem;
class TWRXMLList;

// ------------------------------------------------------------------------------------------------
// Definitions, code lists and rights

// The values of one code list (its `cisval` numbers and `ciscap` captions).
class TParamValueList
{
public:
    virtual ~TParamValueList();
    // The caption of a value; empty when the list has no such value.
    virtual QString CaptionOf(int value) = 0;
    // The value whose caption equals the text, compared case-insensitively.
    virtual std::optional<int> FindByCaption(const QString& caption) = 0;
    // Whether new values can be added (the list is a table of values, not a fixed pick list).
    virtual bool HasTable() const = 0;
    // Adds a value with that caption and returns its number: the highest number + 1, ordered
    // after the last (max + 10). The row is written on the connection given, inside whatever
    // bracket the caller has open, so a cancelled edit takes it back with the record.
    virtual int AddValue(TZelDBModel& connection, const QString& caption) = 0;
    // Drops the value from the list, not from the table: for a value whose row the rollback of the
    // bracket it was added in took back, so nothing later refers to a number the table lacks.
    virtual void ForgetValue(int value) = 0;
    // The values as records with the fields `cisval` and `ciscap`, in the list's order, for the
    // controls that offer them; the list keeps them.
    virtual TSQLListObject* Rows() = 0;
};

// One parameter definition (a row of `syspar`).
struct TParamDefinition
{
    int Ident = 0;
    int Typobj = 0;
    QString Nazpar;  // the parameter's name, the exact key of ParamByName
    int Typpar = 0;  // 1 text, 2 number, 3 date and time, 4 long text, 5 code-list value
    QString Defval;  // the default value's text
    int Glopar = 0;  // the code list of a kind-5 parameter
    QString Cappar;  // the caption shown to the user
    int Hlpint = 0;  // days a dependent date lies after this one
    QString Reftrg;  // the name of the dependent date parameter
    int Stdusr = 0;  // the calendar that receives a reminder of this date
    std::shared_ptr<TParamValueList> Values; // the code list of the values, or none
};

// What parameter-driven records ask of the rest of the system.
class TParamServices
{
public:
    virtual ~TParamServices();
    // The definitions of an object type ordered by ident (empty when it has none).
    virtual const std::vector<TParamDefinition>& Definitions(TZelDBModel& connection, int typobj) = 0;
    // The caption of an object type (code list 7); empty when unknown.
    virtual QString TypeCaption(TZelDBModel& connection, int typobj) = 0;
    // The statement limited to the records the user may read: the read-rights condition ANDed to
    // the statement's own condition in parentheses. AbortError for a statement whose condition
    // cannot be closed in parentheses safely.
    virtual QString AddReadRights(const QString& text, int user) = 0;
    // Whether the user has the right ("isread", "iswrit", "isdele", "iscrea") to the record: the
    // owner (as he was when the current edit began) has every right, a member of the record's group
    // the rights of his membership row.
    virtual bool HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right,
                          int user) = 0;
    // Whether records are read and changed for the logged-in user, whose rights then also hold for
    // a record loaded by its ident and for a change of a record's owner or group (the client). False
    // where the program acts for the system (the mail service, tools).
    virtual bool ActsForUser() const { return false; }
    // Services of the same rule for another thread: lists of their own, made on that thread and
    // bound to the connection they are first asked with (the thread's own). The lists of one
    // services object are filled on first use and never locked, so they serve one thread.
    virtual std::unique_ptr<TParamServices> ForAnotherThread() const = 0;
};

// The one rule of the services, over shared lists of the definitions layer: the definitions of an
// object type are its `syspar` rows among the object types (code list 7); a kind-5 parameter takes
// its values from the pick list of the definition's `extsql` when it has one (no new values), else
// from code list `glopar` merged from the system and the user tables (new values numbered by the
// code list); the caption of a type is its value in code list 7; rights follow the record-rights
// rule (RecordHasRight) with the user groups of the lists; the read-rights condition is
// AddReadRightsCondition. Nobody logged in (user 0) has no right to any record.
class TListParamServices : public TParamServices
{
public:
    // The lists the rule reads and the current user (for a check that names no user).
    TListParamServices(TListCache& lists, std::function<int()> currentUser);
    ~TListParamServices() override;

    const std::vector<TParamDefinition>& Definitions(TZelDBModel& connection, int typobj) override;
    QString TypeCaption(TZelDBModel& connection, int typobj) override;
    QString AddReadRights(const QString& text, int user) override;
    bool HasRight(TZelDBModel& connection, const TQDMParametryItem& record, const QString& right,
                  int user) override;
    // True: the client's services act for its user.
    bool ActsForUser() const override { return true; }
    // The same rule over lists of that thread's own, acting for the same user.
    std::unique_ptr<TParamServices> ForAnotherThread() const override;

protected:
    explicit TListParamServices(std::function<int()> currentUser);
    void SetLists(TListCache& lists) { m_lists = &lists; }
    // The lists of the rule; a subclass may bind them to the connection first asked with.
    virtual TListCache& Lists(TZelDBModel& connection);
    const std::function<int()>& CurrentUserSource() const { return m_currentUser; }

private:
    TListCache* m_lists = nullptr;
    std::function<int()> m_currentUser;
    std::map<int, std::vector<TParamDefinition>> m_definitions;
    std::unique_ptr<TRecordRights> m_rights;
};

// The services of a program without the client's global object (the mail service, a tool), and
// of a worker thread of the client: the same rule, over lists of its own that it loads on the
// connection it is first asked with and keeps for its lifetime.
class TSqlParamServices : public TListParamServices
{
public:
    // Acting for the system (a program without a logged-in user).
    TSqlParamServices();
    // Acting for the user the function gives when actsForUser (a worker thread of the client).
    TSqlParamServices(std::function<int()> currentUser, bool actsForUser);
    ~TSqlParamServices() override;
    bool ActsForUser() const override { return m_actsForUser; }
    std::unique_ptr<TParamServices> ForAnotherThread() const override;

protected:
    TListCache& Lists(TZelDBModel& connection) override;

private:
    std::unique_ptr<TListCache> m_ownLists;
    bool m_actsForUser = false;
};

// The services installed for the process (the slot does not own them). They belong to the thread
// that installed them: InstalledParamServices gives them on that thread only. Any thread gives
// the services of its TThreadParamServices scope first.
TParamServices* InstalledParamServices();
TParamServices* SetParamServices(TParamServices* services);
// What a list (or a record outside a list) uses when InstalledParamServices gives none: on another
// thread than the one that installed the process's services, their rule for another thread; inside
// the running client (the context is the client's global object) on its own thread the rule over
// the client's shared lists, on any other thread the same rule over lists of their own; otherwise
// a TSqlParamServices.
std::unique_ptr<TParamServices> DefaultParamServices();

// The parameter services of a worker thread for the time of the scope: the process's rule for
// another thread (DefaultParamServices as that thread sees it), one object for every record and
// list the thread makes meanwhile, so their definitions and code lists are read once per scope and
// not once per record. Made on the thread, after its own connection is open (the lists bind to the
// connection first asked with), and ended before that connection closes and after the records
// made in it are gone.
class TThreadParamServices
{
public:
    TThreadParamServices();
    ~TThreadParamServices();
    TThreadParamServices(const TThreadParamServices&) = delete;
    TThreadParamServices& operator=(const TThreadParamServices&) = delete;

private:
    std::unique_ptr<TParamServices> m_services;
    TParamServices* m_previous = nullptr;
};

// The calendar side of date parameters (reminder tasks and their dates). Nothing is installed in
// the record core: date parameters then keep no reminders.
class TQDMReminderHost
{
public:
    virtual ~TQDMReminderHost();
    // A date parameter with a calendar (`stdusr` > 0) changed: create, move or remove its task.
    virtual void UpdateReminderTask(TQDMParametryItem& record, TQDMparamsItem& parameter) = 0;
    // The value of a parameter changed: finish the record's open task linked to it.
    virtual void ParamChanged(TQDMParametryItem& record, TQDMparamsItem& parameter) = 0;
    // The record is validated: its linked tasks take its caption and are validated.
    virtual void ValidateTasks(TQDMParametryItem& record) = 0;
    // The record is saved or deleted: write or delete its tasks.
    virtual void SaveTasks(TQDMParametryItem& record) = 0;
    virtual void DeleteTasks(TQDMParametryItem& record) = 0;
    // The record is written to XML (into the list of its element's children): write its tasks
    // there too. Nothing by default: tasks kept elsewhere (the calendar's) are not the record's XML.
    virtual void WriteTasksXML(TQDMParametryItem& record, TWRXMLList& xmlList, int mode);
};
TQDMReminderHost* InstalledReminderHost();
TQDMReminderHost* SetReminderHost(TQDMReminderHost* host);

// The current user of the process's context (0 when nobody is logged in or there is no context).
int CurrentUser();

} // namespace beacon
