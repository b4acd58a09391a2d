#pragma once
// The service's tasks of records (table `zaktsk`): a note addressed to a user with a due date,
// attached to a record by object type, ident and table code, and closed when a named parameter
// of that record changes. The client keeps such tasks in its calendar; the service installs this
// host instead (InstallServiceTasks), so the records the mail threads change close their tasks.
//
// A record's tasks are a TQDMZaktskList in the record's task list slot, loaded on first use with
// the tasks of its object type and ident. When a parameter changes, the first open task (no
// `datend` yet) whose `fldend` is the parameter's name, compared exactly, is closed today; a task
// closed before keeps its date. Saving the record writes its tasks in the caller's bracket;
// deleting it deletes them. A database without the table has no tasks (said once in the log).
//
// ItemClassForType names the record class of an object type; the class is made through the class
// registry, so a type whose class this program does not link has no class, as a type not named.
//
// A record written to XML carries its tasks in a child element "zaktsk_list"; read back through
// the list's ReadXML they are new tasks with the written columns.
#include "paramrecords/paramservices.h"
#include "records/recordbase.h"

#include <QString>
#include <memory>

namespace beacon::service {

// The record class of an object type (the types 3, 4, 22, 40, 50, 60, 70, 80, 90 and 91), or an
// empty text.
QString ItemClassForType(int objectType);

class TQDMzaktskItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("zaktsk"); }
    // The owner keys from the list, then the inherited save.
    void Save() override;
    // `datadd` now, `usr_fr` the current user (0 in the service), `usr_to` 0.
    void InitNew() override;
    // "není vybráno místo určení", "není zadán termín dokončení", "není uveden text", in that order.
    void Validate() override;
    // An element "zaktsk" with one child per column holding its text.
    void WriteXML(TWRXMLList& xmlList, int mode) override;
    // Every column but the key named like a child element of the item takes that element's text.
    void ReadXML(TWRXMLItem& xmlItem, int mode) override;
    // The record the task belongs to, made on first use by its object type and loaded by ident;
    // nullptr for a type without a class or a row that cannot be loaded (not tried again).
    TSQLItemObject* GetTarget();

private:
    std::unique_ptr<TSQLObject> m_target;
    bool m_targetLooked = false;
};

class TQDMZaktskList : public TSQLListObject
{
public:
    TQDMZaktskList();
    int OwnerIdent = 0;
    int OwnerTableCode = 0;
    int OwnerObjectType = 0;
    // The first task in list order whose `fldend` equals the text exactly and that is still open.
    TQDMzaktskItem* FindByEnd(const QString& text) const;
};

// The host that gives parameter records their `zaktsk` tasks.
class TZaktskTaskHost : public TQDMReminderHost
{
public:
    void UpdateReminderTask(TQDMParametryItem&, TQDMparamsItem&) override {}
    void ParamChanged(TQDMParametryItem& record, TQDMparamsItem& parameter) override;
    void ValidateTasks(TQDMParametryItem&) override {}
    void SaveTasks(TQDMParametryItem& record) override;
    void DeleteTasks(TQDMParametryItem& record) override;
    // The record's tasks as a child element "zaktsk_list" of the record's element, one "zaktsk"
    // element per task; nothing when the database has no task table.
    void WriteTasksXML(TQDMParametryItem& record, TWRXMLList& xmlList, int mode) override;

    // The record's tasks, loaded on first use; nullptr when the database has no task table.
    static TQDMZaktskList* GetTasks(TQDMParametryItem& record);
};

// Installs the host for the process; returns the previous one.
TQDMReminderHost* InstallServiceTasks();

} // namespace beacon::service
