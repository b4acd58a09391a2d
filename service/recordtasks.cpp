/*
 * Gives parameter records their tasks from the table zaktsk through a reminder host that the
 * service installs once per process. GetTasks builds a TQDMZaktskList on first use, copies the
 * record's object type, ident and table code into it and puts it in the record's task slot, which
 * then owns it. ParamChanged, SaveTasks and WriteTasksXML work on that list, and DeleteTasks
 * removes the rows and empties the slot. Each task copies the list's owner keys into its own
 * columns when it is saved, and GetTarget goes the other way, making and loading the record a task
 * points to through the class registry.
 */
#include "service/recordtasks.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "linker/classregistry.h"
#include "paramrecords/paramrecord.h"
#include "paramrecords/paramvalues.h"
#include "xml/xmldocument.h"

#include <QDateTime>
#include <atomic>

namespace beacon::service {

namespace {

const QString kTable = QStringLiteral("zaktsk");

// Whether the connection's database has the task table. The connection keeps the table names it
// read, so they are read once per connection (again only while it knows none).
bool HasTaskTable(TZelDBModel& model)
{
    if (model.TableNames.isEmpty())
        model.RefreshTableNames();
    if (model.TableNames.contains(kTable, Qt::CaseInsensitive))
        return true;
    // The flag is shared by every connection of the process, so the missing table is logged once
    // however many connections lack it.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        WriteLog(QStringLiteral("Tabulka zaktsk v databázi chybí: úkoly záznamů se nevedou."));
    return false;
}

} // namespace

QString ItemClassForType(int objectType)
{
    // Types are matched exactly; any other value, 0 and negatives included, gives an empty text,
    // which GetTarget passes on to the class registry.
    switch (objectType) {
    case 3: return QStringLiteral("TQDMevizakItem");
    case 4: return QStringLiteral("TTVMevizakItem");
    case 22: return QStringLiteral("TQDMeviproItem");
    case 40: return QStringLiteral("TQDMpendenItem");
    case 50: return QStringLiteral("TQDMevifakItem");
    case 60: return QStringLiteral("TQDMfakpolItem");
    case 70: return QStringLiteral("TQDMeviorgItem");
    case 80: return QStringLiteral("TQDMevikonItem");
    case 90: return QStringLiteral("TQDMeviposItem");
    case 91: return QStringLiteral("TQDMconpopItem");
    default: return QString();
    }
}

// --- a task ------------------------------------------------------------------------------------------

void TQDMzaktskItem::InitNew()
{
    // The inherited defaults come first so the three columns below overwrite them; because usr_to
    // starts at 0, a new task fails Validate until a destination is set.
    TSQLItemObject::InitNew();
    FieldByName(QStringLiteral("datadd"))->SetAsDateTime(FormatSettings::FromQDateTime(QDateTime::currentDateTime()));
    FieldByName(QStringLiteral("usr_fr"))->SetAsInteger(CurrentUser());
    FieldByName(QStringLiteral("usr_to"))->SetAsInteger(0);
}

void TQDMzaktskItem::Validate()
{
    TSQLItemObject::Validate();
    // The checks stop at the first rule that fails, so a task lacking both destination and text
    // reports only the destination.
    if (IntegerOrZero(FieldByName(QStringLiteral("usr_to"))) == 0)
        throw AbortError(QStringLiteral("není vybráno místo určení"));
    if (TextOrEmpty(FieldByName(QStringLiteral("dateve"))).isEmpty())
        throw AbortError(QStringLiteral("není zadán termín dokončení"));
    if (TextOrEmpty(FieldByName(QStringLiteral("poznam"))).isEmpty())
        throw AbortError(QStringLiteral("není uveden text"));
}

// The mode is ignored and every field is written, the key included; ReadXML skips the key again
// when the element is read back.
void TQDMzaktskItem::WriteXML(TWRXMLList& xmlList, int)
{
    TWRXMLItem* task = xmlList.AddNode(kTable, XMLNodeElement);
    const TZelFields& fields = GetFields();
    for (int i = 0; i < fields.Count(); ++i) {
        const TZelField* field = fields.GetField(i);
        task->GetChildren().AddNode(field->Name(), XMLNodeElement)->SetText(field->GetText());
    }
}

void TQDMzaktskItem::ReadXML(TWRXMLItem& xmlItem, int)
{
    TWRXMLList& children = xmlItem.GetChildren();
    for (int i = 0; i < children.Count(); ++i) {
        TWRXMLItem* child = children.GetItem(i);
        const QString name = child->GetNodeName();
        // The key belongs to the database the task is stored in.
        if (name.compare(QLatin1String("ident"), Qt::CaseInsensitive) == 0)
            continue;
        // Child elements that name no column are ignored, so an element carrying extra columns
        // still reads without error.
        if (TZelField* field = FieldByName(name))
            field->SetText(child->GetText());
    }
}

void TQDMzaktskItem::Save()
{
    // Only a task owned by a TQDMZaktskList gets the owner keys; any other task is saved with the
    // columns it already holds.
    if (const auto* list = dynamic_cast<const TQDMZaktskList*>(Owner())) {
        FieldByName(QStringLiteral("refeid"))->SetAsInteger(list->OwnerIdent);
        FieldByName(QStringLiteral("reftbl"))->SetAsInteger(list->OwnerTableCode);
        FieldByName(QStringLiteral("typobj"))->SetAsInteger(list->OwnerObjectType);
    }
    TSQLItemObject::Save();
}

TSQLItemObject* TQDMzaktskItem::GetTarget()
{
    // Once a look has been made, whether it found a record or not, its result is returned, so each
    // task does at most one lookup.
    if (m_target || m_targetLooked)
        return static_cast<TSQLItemObject*>(m_target.get());
    // This is set before any check, so every early return below, the one for a missing connection
    // included, is final for this task.
    m_targetLooked = true;
    const int type = IntegerOrZero(FieldByName(QStringLiteral("typobj")));
    if (type <= 0)
        return nullptr;
    const TClassRef* ref = TMyClasses::Instance().FindClass(ItemClassForType(type));
    if (!ref || ref->Kind != TClassKind::Record)
        return nullptr;
    // The unique pointer holds the object until it has loaded, so a failure below frees it and
    // m_target stays empty.
    std::unique_ptr<TSQLObject> target = ref->NewObject(nullptr);
    auto* record = dynamic_cast<TSQLItemObject*>(target.get());
    if (!record)
        return nullptr;
    if (!Connection())
        return nullptr;
    try {
        record->SetModel(Connection());
        record->LoadById(IntegerOrZero(FieldByName(QStringLiteral("refeid"))));
    } catch (const std::exception&) {
        // A record that is gone is no target, and it is not looked for again.
        return nullptr;
    }
    // record points into the object m_target now owns, so the returned pointer stays valid as long
    // as this task keeps it.
    m_target = std::move(target);
    return record;
}

// --- the tasks of a record -------------------------------------------------------------------------

TQDMZaktskList::TQDMZaktskList()
{
    SetTableName(kTable);
    SetItemClass<TQDMzaktskItem>();
}

TQDMzaktskItem* TQDMZaktskList::FindByEnd(const QString& text) const
{
    // An open task is one whose datend text is empty; for tasks [a closed, a open, a open] and the
    // text "a", the second task is returned.
    for (int i = 0; i < Count(); ++i) {
        auto* task = static_cast<TQDMzaktskItem*>(GetItem(i));
        if (TextOrEmpty(task->FieldByName(QStringLiteral("fldend"))) == text
            && TextOrEmpty(task->FieldByName(QStringLiteral("datend"))).isEmpty())
            return task;
    }
    return nullptr;
}

TQDMZaktskList* TZaktskTaskHost::GetTasks(TQDMParametryItem& record)
{
    // A slot that holds another kind of list is not reused: a new list is made and replaces it
    // below.
    if (auto* tasks = dynamic_cast<TQDMZaktskList*>(record.TaskList()))
        return tasks;
    TZelDBModel* model = record.Connection();
    if (!model || !HasTaskTable(*model))
        return nullptr;
    auto tasks = NewSQLObject<TQDMZaktskList>(&record);
    tasks->SetModel(model);
    tasks->OwnerObjectType = record.ObjectType();
    tasks->OwnerIdent = record.Ident();
    tasks->OwnerTableCode = record.TableCode();
    // A new record has no stored rows yet, so its list starts empty; object type and ident are
    // integers, so the query needs no quoting.
    if (!record.IsNew())
        tasks->LoadSQL(QStringLiteral("SELECT * FROM zaktsk WHERE typobj=%1 AND refeid=%2").arg(record.ObjectType()).arg(record.Ident()));
    // The pointer is taken before the move hands ownership to the record.
    TQDMZaktskList* held = tasks.get();
    record.SetTaskList(std::move(tasks));
    return held;
}

void TZaktskTaskHost::ParamChanged(TQDMParametryItem& record, TQDMparamsItem& parameter)
{
    // A record still being loaded or made changes no task.
    if (record.IsNew())
        return;
    TQDMZaktskList* tasks = GetTasks(record);
    if (!tasks)
        return;
    // Only the first open task with that exact name is closed; a second open one stays open until
    // the parameter changes again.
    if (TQDMzaktskItem* task = tasks->FindByEnd(parameter.GetName())) {
        task->BeginEdit();
        task->FieldByName(QStringLiteral("datend"))->SetAsDate(FormatSettings::FromQDate(QDate::currentDate()));
        task->EndEdit();
    }
}

void TZaktskTaskHost::SaveTasks(TQDMParametryItem& record)
{
    auto* tasks = dynamic_cast<TQDMZaktskList*>(record.TaskList());
    if (!tasks)
        return;
    // The keys are copied again at save time, so tasks added while the record was new are saved
    // with the ident the record has now, not the one copied when the list was made.
    tasks->OwnerObjectType = record.ObjectType();
    tasks->OwnerIdent = record.Ident();
    tasks->OwnerTableCode = record.TableCode();
    tasks->Save();
}

void TZaktskTaskHost::DeleteTasks(TQDMParametryItem& record)
{
    TZelDBModel* model = record.Connection();
    // A new record has no stored rows to remove. Rows are chosen by object type and ident only;
    // the table code plays no part.
    if (!model || record.IsNew() || !HasTaskTable(*model))
        return;
    TZelFields where;
    where.AddField(QStringLiteral("typobj"), zft_integer, QString::number(record.ObjectType()));
    where.AddField(QStringLiteral("refeid"), zft_integer, QString::number(record.Ident()));
    model->Delete(&where, kTable);
    // Emptying the slot makes a later GetTasks build and load a fresh list instead of keeping the
    // deleted tasks.
    record.SetTaskList(nullptr);
}

void TZaktskTaskHost::WriteTasksXML(TQDMParametryItem& record, TWRXMLList& xmlList, int mode)
{
    // GetTasks may load the list here, so writing a record to XML can read its tasks from the
    // database.
    TQDMZaktskList* tasks = GetTasks(record);
    if (!tasks)
        return;
    TWRXMLItem* list = xmlList.AddNode(QStringLiteral("zaktsk_list"), XMLNodeElement);
    tasks->WriteXML(list->GetChildren(), mode);
}

TQDMReminderHost* InstallServiceTasks()
{
    // A single host lives for the whole process, and SetReminderHost receives the same address on
    // every call.
    static TZaktskTaskHost host;
    return SetReminderHost(&host);
}

} // namespace beacon::service
