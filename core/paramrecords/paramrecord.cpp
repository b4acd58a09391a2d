/*
 * Records that carry parameters (typed name and value pairs defined per object type), the lists
 * that hold them, and a helper that splits a SELECT text into head, condition and tail. A record
 * makes its parameter list lazily in GetParams. When the record belongs to a loaded list, the list
 * reads the value rows of all its records at once: it either fills them at once or keeps the rows
 * in m_storedValues until each record takes its own on first use. Save writes the row, then the
 * parameter values, reminder tasks, stored files and extra parameters, in that order. Delete
 * removes the children by SQL condition before the row itself. The list shows only records the
 * user may read, through a cached vector that Invalidate marks stale after every change of
 * membership; it is bypassed while m_raw is positive or ShowAll is set.
 */
#include "paramrecords/paramrecord.h"

#include "sqlscanner.h"

#include "base/appcontext.h"
#include "fileword.h"
#include "base/formatsettings.h"
#include "global/clientglobal.h"
#include "rights/recordrights.h"
#include "paramrecords/extraparams.h"
#include "records/storedfiles.h"
#include "db/dbmodel.h"
#include "xml/xmldocument.h"

#include <QDebug>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace beacon {


// ------------------------------------------------------------------------------------------------
// Query texts

TSelectParts SplitSelect(const QString& text)
{
    // The top-level WHERE, and the first top-level GROUP BY / ORDER BY, as the SQL scanner reads
    // the text (quotes, comments and brackets respected).
    qsizetype where = -1;
    // Start of the first top-level GROUP BY or ORDER BY. The loop stops once it is found, so a
    // top-level WHERE after it is never taken; before it, a later top-level WHERE replaces an
    // earlier one.
    qsizetype tail = -1;
    const std::vector<sql::Token> tokens = sql::Tokenize(text);
    const auto nextWord = [&](std::size_t k) -> const sql::Token* {
        for (++k; k < tokens.size(); ++k) {
            if (tokens[k].kind != sql::TokenKind::Space && !tokens[k].IsComment())
                return &tokens[k];
        }
        return nullptr;
    };
    for (std::size_t k = 0; k < tokens.size() && tail < 0; ++k) {
        const sql::Token& token = tokens[k];
        // Only words at bracket depth 0 count, so a WHERE or ORDER BY inside a bracketed subquery
        // leaves the split alone.
        if (token.kind != sql::TokenKind::Word || token.depth != 0)
            continue;
        if (sql::IsWord(text, token, QLatin1String("where"))) {
            where = token.start;
        } else if (sql::IsWord(text, token, QLatin1String("group")) || sql::IsWord(text, token, QLatin1String("order"))) {
            const sql::Token* by = nextWord(k);
            if (by && sql::IsWord(text, *by, QLatin1String("by")))
                tail = token.start;
        }
    }
    TSelectParts parts;
    // Example: "SELECT * FROM t WHERE a=1 ORDER BY b" gives where=16 and tail=26, so Head is
    // "SELECT * FROM t", Condition is mid(21, 5) trimmed to "a=1", and Tail is " ORDER BY b". The
    // +5 skips the letters of WHERE itself.
    const qsizetype end = tail < 0 ? text.size() : tail;
    if (where < 0) {
        parts.Head = text.left(end).trimmed();
    } else {
        parts.Head = text.left(where).trimmed();
        parts.Condition = text.mid(where + 5, end - where - 5).trimmed();
    }
    // The tail keeps one leading space so that it can be appended straight after a rebuilt head
    // and condition.
    if (tail >= 0)
        parts.Tail = QLatin1Char(' ') + text.mid(tail).trimmed();
    return parts;
}

// ------------------------------------------------------------------------------------------------
// TQDMParametryItem

TQDMParametryItem::TQDMParametryItem() = default;
TQDMParametryItem::~TQDMParametryItem()
{
    // A record its list frees (a new one dropped again, a reload) leaves the list's readable
    // records, and is no longer the record filled last from a Word document.
    if (auto* list = dynamic_cast<TQDMParametryList*>(OwnerList())) {
        list->Invalidate();
        // Cleared so that ImportWordFieldToNewItem never writes into a record that is already
        // freed.
        if (list->m_wordRecord == this)
            list->m_wordRecord = nullptr;
    }
}

// Task notification starts on. The default factory makes plain TQDMparamsList objects, and a
// record made for a TQDMParametryList takes that list's object type; under any other owner
// m_typobj keeps its earlier value.
void TQDMParametryItem::Create(TSQLObject* owner)
{
    TSQLItemObject::Create(owner);
    m_taskNotification = true;
    m_paramsFactory = [] { return std::make_unique<TQDMparamsList>(); };
    if (const auto* list = dynamic_cast<const TQDMParametryList*>(owner))
        m_typobj = list->ObjectType();
}

TQDMParametryList* TQDMParametryItem::ParametryList() const
{
    return dynamic_cast<TQDMParametryList*>(OwnerList());
}

// Looked up in this order: the owning list's services, then the installed ones, then a default
// made once and kept by this record for later calls.
TParamServices& TQDMParametryItem::Services() const
{
    if (const TQDMParametryList* list = ParametryList())
        return list->Services();
    if (TParamServices* installed = InstalledParamServices())
        return *installed;
    if (!m_ownServices)
        m_ownServices = DefaultParamServices();
    return *m_ownServices;
}

// Counts changed parameter values as well, so a record whose own fields are untouched is still
// modified when only a parameter was edited.
bool TQDMParametryItem::IsModified() const
{
    if (TSQLItemObject::IsModified())
        return true;
    if (!m_params)
        return false;
    for (int i = 0; i < m_params->Count(); ++i) {
        const TZelField* value = m_params->GetParam(i)->GetValueField();
        if (value && value->Modified())
            return true;
    }
    return false;
}

// Only clearing the mark reaches the parameters: every value's mark is cleared, so IsModified
// stays false afterwards. Setting the mark leaves the values' marks as they are.
void TQDMParametryItem::ModifiedChanged(bool flag)
{
    TSQLItemObject::ModifiedChanged(flag);
    if (flag || !m_params)
        return;
    for (int i = 0; i < m_params->Count(); ++i) {
        if (TZelField* value = m_params->GetParam(i)->GetValueField())
            value->SetModified(false);
    }
}

// Each default is set only when the table has the column: sysclr 1, sysgrp the object type, usride
// the current user.
void TQDMParametryItem::InitNew()
{
    TSQLItemObject::InitNew();
    if (TZelField* f = FieldByName(QStringLiteral("sysclr")))
        f->SetAsInteger(1);
    if (TZelField* f = FieldByName(QStringLiteral("sysgrp")))
        f->SetAsInteger(m_typobj);
    if (TZelField* f = FieldByName(QStringLiteral("usride")))
        f->SetAsInteger(CurrentUser());
}

// Marking a copy as new also marks its loaded files as new, so they are saved as new rows. Files
// not loaded yet are not touched.
void TQDMParametryItem::SetNew(bool flag)
{
    TSQLItemObject::SetNew(flag);
    if (flag && m_files)
        m_files->SetAllNew(true);
}

// Made by BeginEdit, dropped by EndEdit, and used up by CancelEdit to put the parameter values
// back.
struct TQDMParametryItem::ParamEditSnapshot
{
    // Whether the parameters were there at BeginEdit; when not, nothing of theirs was edited
    // before the bracket.
    bool paramsThere = false;
    // Whether the record had changes of its own at BeginEdit.
    bool recordModified = false;
    // Per parameter in list order: a copy of its value field and its change mark.
    TZelFields values;
    std::vector<bool> modified;
};

void TQDMParametryItem::BeginEdit()
{
    // While the record is loading no snapshot is taken, so a CancelEdit then restores no parameter
    // values.
    TSQLItemObject::BeginEdit();
    if (IsLoading())
        return;
    auto snapshot = std::make_unique<ParamEditSnapshot>();
    snapshot->paramsThere = m_params != nullptr;
    // Read before the parameter list's mark is cleared below, because IsModified also counts the
    // parameters' change marks.
    snapshot->recordModified = IsModified();
    if (m_params) {
        for (int i = 0; i < m_params->Count(); ++i) {
            const TZelField* value = m_params->GetParam(i)->GetValueField();
            // One copy per parameter, named v0, v1 and so on. A parameter without a value field
            // gets a string placeholder, so that snapshot index i always matches parameter i.
            TZelField* copy = snapshot->values.AddField(QStringLiteral("v%1").arg(i), value ? value->Kind() : zft_string);
            if (value)
                CopyValueQuietly(*copy, *value);
            snapshot->modified.push_back(value && value->Modified());
        }
        m_params->SetModified(false);
    }
    m_paramEdit = std::move(snapshot);
}

bool TQDMParametryItem::EndEdit()
{
    const bool ended = TSQLItemObject::EndEdit();
    // The snapshot goes whether or not the base reports that the edit ended.
    m_paramEdit.reset();
    return ended;
}

void TQDMParametryItem::CancelEdit()
{
    TSQLItemObject::CancelEdit();
    // Moved out first, so the snapshot is gone even if the restore below throws.
    std::unique_ptr<ParamEditSnapshot> snapshot = std::move(m_paramEdit);
    if (!snapshot)
        return;
    // Parameters made during the edit, or a count that no longer matches, cannot be restored by
    // index. They are dropped, and the next GetParams reads them again from storage.
    if (m_params && (!snapshot->paramsThere || m_params->Count() != snapshot->values.Count())) {
        // Read during the edit: as stored, which the next use reads again.
        m_params.reset();
    } else if (m_params) {
        for (int i = 0; i < m_params->Count(); ++i) {
            TZelField* value = m_params->GetParam(i)->GetValueField();
            if (!value)
                continue;
            CopyValueQuietly(*value, *snapshot->values.GetField(i));
            // Each value gets back its own change mark from BeginEdit, so values edited before the
            // bracket still count as changed.
            value->SetModified(snapshot->modified[static_cast<size_t>(i)]);
        }
    }
    // Nothing changed before the edit: nothing is left to save.
    if (!snapshot->recordModified && IsModified())
        SetModified(false);
}

void TQDMParametryItem::LoadById(int ident)
{
    // Rows the list kept for this record belong to its old ident, so they are dropped before the
    // row is read again.
    if (TQDMParametryList* list = ParametryList())
        list->ForgetStoredValues(*this); // read again with the record
    m_params.reset();
    m_tasks.reset();
    TSQLItemObject::LoadById(ident);
    // For the logged-in user, a record is read only with the read right, also when it is asked for
    // by its ident (a list holds only such records, unless it shows all); it is then left as a
    // record that was not found.
    const TQDMParametryList* list = ParametryList();
    // The check applies only when there is a connection, the table has owner and group columns, a
    // user is logged in, the list does not show all records, and the services act for the user.
    if (Connection() && FieldByName(QStringLiteral("usride")) && FieldByName(QStringLiteral("sysgrp")) && CurrentUser() > 0
        && !(list && list->ShowAll()) && Services().ActsForUser() && !HasRight(Right::Read)) {
        // The refused record is emptied and gets ident 0 before the throw, so it looks like a
        // record that was not found.
        GetFields().Clear();
        SetIdent(0);
        throw AbortError(QStringLiteral("Nemáte oprávnění číst záznam %1 tabulky %2.").arg(ident).arg(GetTableName()));
    }
    // The object type comes from the stored typobj column, rounded; a table without that column
    // keeps the type it had.
    if (FieldByName(QStringLiteral("typobj")))
        m_typobj = RoundedIntegerOrZero(GetFields(), QStringLiteral("typobj"));
    // Set only after the right check has passed, so a refused record keeps ident 0.
    SetIdent(ident);
    HookFields();
}

void TQDMParametryItem::CheckOwnerChange()
{
    TZelField* owner = FieldByName(QStringLiteral("usride"));
    TZelField* group = FieldByName(QStringLiteral("sysgrp"));
    // Runs only for a stored record whose owner or group field was edited, with a logged-in user
    // whose services act for that user.
    if (IsNew() || !Connection() || !owner || !group || !(owner->Modified() || group->Modified()) || CurrentUser() <= 0
        || !Services().ActsForUser())
        return;
    // Moving the record to the recycle group is removal, which the delete right allows.
    if (IntegerOrZero(owner) == kRecycleOwner && IntegerOrZero(group) == kRecycleGroup)
        return;
    // The owner and the group decide who may do what with the record: as stored, not as edited.
    TZelSelector s(Connection());
    s.SQL << QStringLiteral("SELECT usride, sysgrp FROM %1 WHERE ident=:aident").arg(GetTableName());
    BindInteger(s.GetParams(), QStringLiteral("aident"), Ident());
    s.Execute();
    // No stored row: there is nothing to compare against, and the change passes.
    if (s.Rows.IsEmpty())
        return;
    const TZelFields& stored = *s.Rows.GetRow(0);
    const int storedOwner = IntegerOrZero(&stored, QStringLiteral("usride"));
    // Edited back to the stored owner and group: no real change is made.
    if (storedOwner == IntegerOrZero(owner) && IntegerOrZero(&stored, QStringLiteral("sysgrp")) == IntegerOrZero(group))
        return;
    const AppContext* app = CurrentAppContext();
    // Only the stored owner, or an administrator, may move the record to another owner or group.
    if (storedOwner == CurrentUser() || (app && app->IsAdministrator()))
        return;
    throw AbortError(QStringLiteral("Vlastníka a skupinu záznamu může změnit jen jeho vlastník nebo správce."));
}

TQDMparamsList& TQDMParametryItem::MakeParams()
{
    // Throws without a connection, because the definitions are read through it.
    if (!Connection())
        throw std::logic_error("the record has no database connection");
    auto params = m_paramsFactory ? m_paramsFactory() : std::make_unique<TQDMparamsList>();
    params->Create(this);
    params->SetModel(Connection());
    params->SetObjectType(m_typobj);
    params->SetTableCode(m_tableCode);
    params->SetRecordIdent(Ident());
    const std::vector<TParamDefinition>& definitions = Services().Definitions(*Connection(), m_typobj);
    // Only value-row parameters of a list with definitions share the list's column layout, so all
    // its records' parameter lists use one set of columns.
    if (TQDMParametryList* list = ParametryList(); list && !definitions.empty() && params->StoresValuesInRows())
        list->ShareParamColumns(*params);
    params->CreateParams(definitions);
    // Every parameter change goes through ParamChanged. The handler captures this record, which
    // owns the list through m_params.
    params->OnChange = [this](TQDMparamsItem& parameter) { ParamChanged(parameter); };
    m_params = std::move(params);
    return *m_params;
}

bool TQDMParametryItem::ParamsStoreValuesInRows() const
{
    // Makes a throwaway object from the factory only to ask its kind; no definitions or connection
    // are involved.
    return (m_paramsFactory ? m_paramsFactory() : std::make_unique<TQDMparamsList>())->StoresValuesInRows();
}

TQDMparamsList& TQDMParametryItem::GetParams()
{
    if (m_params)
        return *m_params;
    // A record of a loaded list: the list reads the values of all its records at once.
    // (Only a stored record: the bulk load leaves any other to load its own, which must not come
    // back here.)
    if (TQDMParametryList* list = ParametryList(); list && !IsNew() && Ident() > 0 && !list->LastSQL().isEmpty()) {
        // Rows kept earlier for this record are used first. Otherwise the list reads every pending
        // record's rows and keeps them, which either makes this record's parameters directly or
        // leaves rows for the second try.
        if (list->ApplyStoredValues(*this))
            return *m_params;
        list->ReadAllValues(true);
        if (m_params || list->ApplyStoredValues(*this))
            return *m_params;
    }
    // The record reads its own values. A new record, or one with no ident column, gets empty
    // parameters marked as loaded, so nothing is read for it.
    TQDMparamsList& params = MakeParams();
    if (!IsNew() && Ident() > 0 && FieldByName(QStringLiteral("ident")))
        params.LoadValues(m_tableCode, Ident());
    else
        params.SetValuesLoaded(true);
    return params;
}

void TQDMParametryItem::Save()
{
    // Checked first, so a refused owner change throws before anything is written.
    CheckOwnerChange();
    // Taken before the base save, which may clear the new mark.
    const bool wasNew = IsNew();
    if (TZelField* typobj = FieldByName(QStringLiteral("typobj")))
        typobj->SetAsInteger(m_typobj);
    // The row; the change marks of the values must survive its save.
    {
        // While the base save runs m_params is null, so its ModifiedChanged(false) returns early
        // and does not clear the values' marks. The list is put back on success and on failure.
        std::unique_ptr<TQDMparamsList> params = std::move(m_params);
        try {
            TSQLItemObject::Save();
        } catch (...) {
            m_params = std::move(params);
            throw;
        }
        m_params = std::move(params);
    }
    if (m_params) {
        // Only now is the ident known for a new record, so the values get it after the row is
        // saved.
        m_params->SetRecordIdent(Ident());
        m_params->SetTableCode(m_tableCode);
        if (wasNew) {
            // A new record records every first value, defaults and empty ones included.
            for (int i = 0; i < m_params->Count(); ++i) {
                // Example: a new record with a parameter whose default is 5 and one left empty
                // saves both values, although neither was edited.
                if (TZelField* value = m_params->GetParam(i)->GetValueField())
                    value->SetModified(true);
            }
        }
        m_params->Save();
    }
    if (TQDMReminderHost* host = InstalledReminderHost())
        host->SaveTasks(*this);
    if (m_files) {
        m_files->SetTableCode(m_tableCode);
        m_files->SetRecordIdent(Ident());
        m_files->SetObjectType(m_typobj);
        m_files->Save();
    }
    if (m_extra) {
        // The extra list may have been made before a new record had an ident, so its owner is set
        // again before it is saved.
        m_extra->SetOwnerRecord(m_typobj, Ident());
        m_extra->Save();
    }
    // Cleared last: through ModifiedChanged this also clears the marks of the values just saved.
    SetModified(false);
}

void TQDMParametryItem::Delete()
{
    // Only a stored record with a connection removes its children; a new record goes straight to
    // the base delete.
    if (!IsNew() && Connection()) {
        TZelDBModel& model = *Connection();
        // Children go with the record, whether or not they were loaded.
        if (TQDMReminderHost* host = InstalledReminderHost())
            host->DeleteTasks(*this);
        // Extra parameters by condition, not through a loaded list: a list holds only those the
        // user may read, and the others must not stay behind as orphans. Values go by ownership:
        // a table code can be shared by two tables (14 and 18 are), and a record of the other
        // table with the same ident keeps its values, which belong to the definitions of its own
        // object type. The numbers are the record's own.
        const QString ownValues = QStringLiteral("syspar IN (SELECT ident FROM syspar WHERE typobj=%1)");
        // The values must go before their evipar rows, because this statement finds their owners
        // through a subquery on evipar.
        model.ExecSQL(QStringList{QStringLiteral("DELETE FROM parval WHERE reftbl=%1 AND refeid IN "
                                                 "(SELECT ident FROM evipar WHERE reftyp=%2 AND refeid=%3) AND %4")
                                      .arg(TQDMEviparList::kTableCode)
                                      .arg(m_typobj)
                                      .arg(Ident())
                                      .arg(ownValues.arg(TQDMEviparList::kObjectType))});
        TZelFields extraWhere;
        extraWhere.AddField(QStringLiteral("reftyp"), zft_integer, QString::number(m_typobj));
        extraWhere.AddField(QStringLiteral("refeid"), zft_integer, QString::number(Ident()));
        model.Delete(&extraWhere, QStringLiteral("evipar"));
        // The loaded extra list, if any, now refers to rows that no longer exist.
        m_extra.reset();
        model.ExecSQL(QStringList{QStringLiteral("DELETE FROM parval WHERE reftbl=%1 AND refeid=%2 AND %3")
                                      .arg(m_tableCode)
                                      .arg(Ident())
                                      .arg(ownValues.arg(m_typobj))});
        // Stored files by ownership too: the record's own, and those written before files named
        // their owner's type, which belong to either record.
        model.ExecSQL(QStringList{QStringLiteral("DELETE FROM storag WHERE reftbl=%1 AND refeid=%2 AND %3")
                                      .arg(m_tableCode)
                                      .arg(Ident())
                                      .arg(OwnFilesCondition(m_typobj))});
        // Rows kept for this record and its parameter and file lists refer to deleted rows, so
        // they are all dropped.
        if (TQDMParametryList* list = ParametryList())
            list->ForgetStoredValues(*this);
        m_params.reset();
        m_files.reset();
    }
    TSQLItemObject::Delete();
}

bool TQDMParametryItem::Remove()
{
    // Without the delete right nothing happens and false is returned.
    if (!HasRight(Right::Delete))
        return false;
    TRemoveHooks hooks;
    // Called while the record is removed, so that the list's visible records are worked out again.
    hooks.HideInList = [this] {
        if (TQDMParametryList* list = ParametryList())
            list->RefreshVisible();
    };
    return RemoveRecordWithRight(*this, hooks);
}

void TQDMParametryItem::Validate()
{
    TSQLItemObject::Validate();
    // Only parameters that are already made are checked, each through the ValidateParam hook;
    // parameters not yet read are not validated.
    if (m_params) {
        for (int i = 0; i < m_params->Count(); ++i)
            ValidateParam(*m_params->GetParam(i));
    }
    if (TQDMReminderHost* host = InstalledReminderHost())
        host->ValidateTasks(*this);
}

void TQDMParametryItem::ReadXML(TWRXMLItem& xmlItem, int)
{
    // Each child node whose name matches a parameter sets that parameter's text. Other nodes are
    // ignored, and so is the mode argument.
    TQDMparamsList& params = GetParams();
    TWRXMLList& children = xmlItem.GetChildren();
    for (int i = 0; i < children.Count(); ++i) {
        TWRXMLItem* child = children.GetItem(i);
        const int index = params.IndexOfName(child->GetNodeName());
        if (index >= 0)
            params.GetParam(index)->SetText(child->GetText());
    }
}

void TQDMParametryItem::WriteXML(TWRXMLList& xmlList, int mode)
{
    TSQLItemObject::WriteXML(xmlList, mode);
    if (TQDMReminderHost* host = InstalledReminderHost())
        host->WriteTasksXML(*this, xmlList, mode);
}

void TQDMParametryItem::SetSelected(bool flag)
{
    // Setting the same value again returns early, so the list's selected count is never changed
    // twice for one record.
    if (flag == m_selected)
        return;
    m_selected = flag;
    if (TQDMParametryList* list = ParametryList())
        list->m_selectedCount += flag ? 1 : -1;
}

void TQDMParametryItem::ParamChanged(TQDMparamsItem& parameter)
{
    // Windows bound to the record see the parameter as one of its fields.
    if (OnFieldChange()) {
        // A temporary string field carries the parameter's name and value text, so bound windows
        // handle it like a field of the record.
        auto field = CreateZelField(parameter.GetName(), zft_string);
        if (const TZelField* value = parameter.GetValueField())
            field->SetRawText(value->GetText());
        OnFieldChange()(*field);
    }
    if (m_taskNotification) {
        if (TQDMReminderHost* host = InstalledReminderHost())
            host->ParamChanged(*this, parameter);
    }
    // A positive Hlpint marks a date that moves another parameter's date along; see
    // UpdateDependentDate.
    if (parameter.Definition() && parameter.Definition()->Hlpint > 0)
        UpdateDependentDate(parameter);
    if (TQDMParametryList* list = ParametryList())
        list->DoParamChange(parameter);
}

void TQDMParametryItem::ValidateParam(TQDMparamsItem&) {}

QString TQDMParametryItem::GetParamText(const TQDMparamsItem& parameter) const
{
    const TZelField* value = parameter.GetValueField();
    // A parameter without a value field shows as empty text.
    return value ? value->GetDisplayText() : QString();
}

void TQDMParametryItem::AssignRecord(TQDMParametryItem& source, int mode)
{
    // The record's fields are copied (mode 0), hooked again, and take the source's ident.
    TSQLItemObject::Assign(source, 0);
    HookFields();
    SetIdent(source.Ident());
    TQDMparamsList& own = GetParams();
    TQDMparamsList& from = source.GetParams();
    // Values are matched by parameter name, so a parameter present on only one side is skipped.
    // Both GetParams calls above may read values from the database.
    for (int i = 0; i < own.Count(); ++i) {
        TQDMparamsItem* target = own.GetParam(i);
        const int index = from.IndexOfName(target->GetName());
        TZelField* value = target->GetValueField();
        if (index < 0 || !value)
            continue;
        const TZelField* sourceValue = from.GetParam(index)->GetValueField();
        if (!sourceValue)
            continue;
        target->CopyValueFrom(*from.GetParam(index));
    }
    // Files are copied only when the source has loaded its own, which avoids reading them just for
    // the copy.
    if (source.FilesLoaded())
        GetFiles().Assign(source.GetFiles(), mode);
}

QString TQDMParametryItem::GetCaption()
{
    return Connection() ? Services().TypeCaption(*Connection(), m_typobj) : QString();
}

void TQDMParametryItem::UpdateReminderTask(TQDMparamsItem& parameter)
{
    if (TQDMReminderHost* host = InstalledReminderHost())
        host->UpdateReminderTask(*this, parameter);
}

void TQDMParametryItem::TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence)
{
    const TZelField* followed = task.FieldByName(QStringLiteral("fldend"));
    const TZelField* end = occurrence.FieldByName(QStringLiteral("platdo"));
    // The task's fldend names the parameter that follows the occurrence's platdo. Nothing is done
    // when either field is missing or the name is empty.
    if (!followed || followed->IsEmpty() || !end)
        return;
    TZelField* value = ParamByName(followed->GetText())->GetValueField();
    if (!value)
        return;
    // Notification off so that the change does not finish the task again.
    const QScopedValueRollback<bool> quiet(m_taskNotification, false);
    // The value is one day before the end, dates being counted in days here; an end of 45000.0
    // gives 44999.0.
    value->SetAsDateTime(end->GetAsDateTime() - 1);
}

void TQDMParametryItem::UpdateDependentDate(TQDMparamsItem& parameter)
{
    const TParamDefinition* definition = parameter.Definition();
    const TZelField* value = parameter.GetValueField();
    // Reftrg names the target parameter. Without it, or without a value on either side, nothing
    // changes.
    if (!definition || definition->Reftrg.isEmpty() || !value)
        return;
    TQDMparamsList& params = GetParams();
    const int index = params.IndexOfName(definition->Reftrg);
    if (index < 0)
        return;
    TZelField* target = params.GetParam(index)->GetValueField();
    if (!target)
        return;
    // The time of day is cut off. Example: 45000.75 with Hlpint 14 gives 45014. An empty source
    // date (0) empties the target too, instead of giving day 14.
    const double day = std::floor(value->GetAsDateTime());
    target->SetAsDateTime(day != 0 ? day + definition->Hlpint : 0);
}

void TQDMParametryItem::ExportWordField(TFormField& field)
{
    const QString name = field.Name();
    // A form field without a name is skipped; a named field is filled from the parameter with that
    // name.
    if (name.isEmpty())
        return;
    field.SetResult(ParamByName(name)->GetText());
}

void TQDMParametryItem::ImportWordField(TFormField& field)
{
    const QString name = field.Name();
    if (name.isEmpty())
        return;
    // The field's result text becomes the parameter's text, converted by the parameter itself.
    ParamByName(name)->SetText(field.Result());
}

namespace {

// Runs a Word action, turning the document layer's failures into the system's abort errors.
template <typename F>
void WithWord(F&& action)
{
    // Only DocxError is turned into an abort error; any other exception passes through unchanged.
    try {
        action();
    } catch (const DocxError& e) {
        throw AbortError(QString::fromUtf8(e.what()));
    }
}

} // namespace

void TQDMParametryItem::ExportToWord(const QString& templateFile, const QString& targetFile)
{
    // With no template nothing is written. Each form field gets its parameter's text, the result
    // is saved under targetFile, and the document is closed without saving again.
    if (templateFile.isEmpty())
        return;
    WithWord([&] {
        TAdvFileWord word;
        word.NewDocument(templateFile);
        word.OnFormField = [this](TAdvFileWord&, TFormField& field) { ExportWordField(field); };
        word.WalkFormFields();
        word.SaveAs(targetFile);
        word.CloseDocument(false);
    });
}

void TQDMParametryItem::ImportFromWord(const QString& documentFile)
{
    // Reads each form field's result into the parameter with the field's name; the document itself
    // is not changed.
    WithWord([&] {
        TAdvFileWord word;
        word.NewDocument(documentFile);
        word.OnFormField = [this](TAdvFileWord&, TFormField& field) { ImportWordField(field); };
        word.WalkFormFields();
        word.CloseDocument(false);
    });
}

void TQDMParametryItem::MakeWordTemplate(const QString& sourceDocument, const QString& targetFile)
{
    if (targetFile.isEmpty())
        return;
    TQDMparamsList& params = GetParams();
    WithWord([&] {
        TFileWord word;
        word.NewDocument(sourceDocument);
        // A document without a table gets a 1×2 table. Tables, columns and rows are counted from 1
        // here.
        if (word.GetTables().Count() == 0)
            word.GetTables().AddTable(1, 2);
        TWordTable* table = word.GetTables().GetTable(1);
        for (int i = 0; i < params.Count(); ++i) {
            TQDMparamsItem* parameter = params.GetParam(i);
            table->AddRow();
            // The row just added is the last one, so its number is the row count after AddRow.
            const int row = table->RowCount();
            table->SetCellText(1, row, parameter->Definition() ? parameter->Definition()->Cappar : QString());
            // Column 1 holds the definition's caption and column 2 a text form field named like
            // the parameter. ImportFromWord later reads that field back by its name.
            TFormField field = table->GetCellRange(2, row).AddTextFormField(parameter->GetName());
            field.SetResult(parameter->GetName());
        }
        word.SaveAs(targetFile);
        word.CloseDocument(false);
    });
}

bool TQDMParametryItem::BeginEditAsNew()
{
    TZelField* owner = FieldByName(QStringLiteral("usride"));
    const QString ownerText = owner ? owner->GetText() : QString();
    // The owner is 0 during BeginEdit and the right check, so the create right is judged as for a
    // record without an owner. The owner's text is then put back.
    if (owner)
        owner->SetAsInteger(0);
    BeginEdit();
    const bool may = HasRight(Right::Create);
    if (owner)
        owner->SetAsString(ownerText);
    return may;
}

bool TQDMParametryItem::HasRight(const QString& right, int user) const
{
    // Without a connection there is no right. A user of 0 or less stands for the current user.
    if (!Connection())
        return false;
    return Services().HasRight(*Connection(), *this, right, user > 0 ? user : CurrentUser());
}

TQDMstoragList& TQDMParametryItem::GetFiles()
{
    // Made on first use. A new record gets an empty list that reads nothing; a stored one gets its
    // files of this table code and ident that belong to its object type, newest first by fileda.
    if (!m_files) {
        auto files = NewSQLObject<TQDMstoragList>(this);
        files->SetModel(Connection());
        files->SetTableCode(m_tableCode);
        files->SetRecordIdent(Ident());
        files->SetObjectType(m_typobj);
        if (!IsNew() && Ident() > 0) {
            BindInteger(files->GetParamFields(), QStringLiteral("reftbl"), m_tableCode);
            BindInteger(files->GetParamFields(), QStringLiteral("refeid"), Ident());
            files->LoadSQL(QStringLiteral("SELECT * FROM storag WHERE reftbl=:reftbl AND refeid=:refeid AND %1 ORDER BY fileda DESC")
                               .arg(OwnFilesCondition(m_typobj)));
        }
        m_files = std::move(files);
    }
    return *m_files;
}

TQDMEviparList& TQDMParametryItem::GetExtraParams()
{
    // Made on first use, with the record's type and ident as the owner even when the record is
    // still new. Only a stored record reads its rows from evipar.
    if (!m_extra) {
        auto extra = NewSQLObject<TQDMEviparList>(this);
        extra->SetModel(Connection());
        extra->SetOwnerRecord(m_typobj, Ident());
        if (!IsNew() && Ident() > 0) {
            BindInteger(extra->GetParamFields(), QStringLiteral("reftyp"), m_typobj);
            BindInteger(extra->GetParamFields(), QStringLiteral("refeid"), Ident());
            extra->LoadSQL(QStringLiteral("SELECT * FROM evipar WHERE reftyp=:reftyp AND refeid=:refeid"));
        }
        m_extra = std::move(extra);
    }
    return *m_extra;
}

void TQDMParametryItem::AttachFile(const QString& path)
{
    // An empty path does nothing. The new file is typfil 1 and takes its content from the path.
    if (path.isEmpty())
        return;
    TQDMstoragList& files = GetFiles();
    auto* file = static_cast<TQDMstoragItem*>(files.NewItem());
    try {
        file->SetModel(Connection());
        file->InitNew();
        file->SetNew(true);
        file->BeginEdit();
        file->FieldByName(QStringLiteral("typfil"))->SetAsInteger(1);
        file->LoadFromFile(path);
        file->EndEdit();
    } catch (...) {
        // On any failure the item is freed, so no half-made file stays in the list to be saved.
        files.FreeItem(file);
        throw;
    }
}

void TQDMParametryItem::DoMessage(const QString& text, int severity)
{
    // Without an OnMessage handler the message is dropped.
    if (OnMessage)
        OnMessage(*this, text, severity);
}

void TQDMParametryItem::DetachParamEditors()
{
    if (!m_params)
        return;
    // Each value field loses its change handler, so later changes reach no editor and no
    // ParamChanged.
    for (int i = 0; i < m_params->Count(); ++i) {
        if (TZelField* value = m_params->GetParam(i)->GetValueField())
            value->SetOnChange({});
    }
}

// ------------------------------------------------------------------------------------------------
// TQDMParametryList

TQDMParametryList::TQDMParametryList()
{
    SetItemClass<TQDMParametryItem>();
}

TQDMParametryList::~TQDMParametryList()
{
    // The records ask the list for its services while they go.
    ClearItems();
    ClearDeleted();
}

void TQDMParametryList::ShareParamColumns(TQDMparamsList& params)
{
    // The first parameter list that is offered sets the shared layout; each later one uses it when
    // ShareItemColumns accepts it.
    if (!params.ShareItemColumns(m_paramColumns))
        m_paramColumns = params.ItemColumns();
    if (!params.ShareValueFields(m_paramValueFields))
        m_paramValueFields = params.ValueFields();
}

void TQDMParametryList::Create(TSQLObject* owner)
{
    TSQLListObject::Create(owner);
    // A newly created list shows only records the user may read.
    m_showAll = false;
}

TParamServices& TQDMParametryList::Services() const
{
    if (TParamServices* installed = InstalledParamServices())
        return *installed;
    if (!m_ownServices)
        m_ownServices = DefaultParamServices();
    return *m_ownServices;
}

void TQDMParametryList::SetShowAll(bool flag)
{
    m_showAll = flag;
    // The visible records depend on this flag, so the cache is marked stale.
    Invalidate();
}

void TQDMParametryList::LoadSQL(const QString& text)
{
    Invalidate();
    DropStoredValues(); // records read now read their values anew
    // Kept without the read rights added, so Reload runs the text again with the rights as they
    // are then.
    m_lastSQL = text;
    RawScope all(*this);
    try {
        // The services add the read-right conditions for the current user to the text before it
        // runs; the text actually run is logged.
        const QString wrapped = Services().AddReadRights(text, CurrentUser());
        WriteLog(QStringLiteral("SQL: ") + wrapped);
        TSQLListObject::LoadSQL(wrapped);
    } catch (const AbortError& e) {
        // The failure is logged and the cache is marked stale before the error is passed on.
        WriteLog(QStringLiteral("ERROR: ") + e.message());
        Invalidate();
        throw;
    }
    Invalidate();
}

void TQDMParametryList::Reload()
{
    // The records are cleared first, so that the same query does not add them a second time.
    ClearItems();
    LoadSQL(m_lastSQL);
}

const std::vector<TSQLItemObject*>& TQDMParametryList::Visible() const
{
    // Worked out again only after Invalidate. Items that are not parameter records always show;
    // the others need the isread right of the current user.
    if (!m_visibleValid) {
        RawScope all(const_cast<TQDMParametryList&>(*this));
        m_visible.clear();
        const int count = TSQLListObject::Count();
        m_visible.reserve(count);
        const int user = CurrentUser();
        for (int i = 0; i < count; ++i) {
            TSQLItemObject* item = TSQLListObject::GetItem(i);
            const auto* record = dynamic_cast<const TQDMParametryItem*>(item);
            if (!record || record->HasRight(QStringLiteral("isread"), user))
                m_visible.push_back(item);
        }
        m_visibleValid = true;
    }
    return m_visible;
}

int TQDMParametryList::Count() const
{
    // With ShowAll, or while m_raw is positive, indexes refer to all records; otherwise to the
    // readable ones only. Index i can therefore mean different records in the two modes.
    if (m_showAll || m_raw > 0)
        return TSQLListObject::Count();
    return static_cast<int>(Visible().size());
}

TSQLItemObject* TQDMParametryList::GetItem(int index) const
{
    if (m_showAll || m_raw > 0)
        return TSQLListObject::GetItem(index);
    const auto& visible = Visible();
    if (index < 0 || index >= static_cast<int>(visible.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return visible[index];
}

TQDMParametryItem* TQDMParametryList::GetParamItem(int index) const
{
    return dynamic_cast<TQDMParametryItem*>(GetItem(index));
}

TQDMParametryItem* TQDMParametryList::GetSelected(int n) const
{
    // n counts from 0 among the selected visible records; n=1 gives the second one that is
    // selected.
    for (int i = 0; i < Count(); ++i) {
        TQDMParametryItem* item = GetParamItem(i);
        if (item && item->Selected() && n-- == 0)
            return item;
    }
    return nullptr;
}

TSQLListObject::TSortKeyReader TQDMParametryList::SortKeyColumn(const TZelField& sortField) const
{
    TSortKeyReader byColumn = TSQLListObject::SortKeyColumn(sortField);
    bool ok = false;
    // The sort field's name is a parameter index. Example: "3" sorts by the value of the fourth
    // parameter. A name that is not a number gives parameter records no key.
    const int index = sortField.Name().toInt(&ok);
    return [byColumn = std::move(byColumn), index, ok](const TSQLItemObject& item) -> const TZelField* {
        const auto* record = dynamic_cast<const TQDMParametryItem*>(&item);
        if (!record)
            return byColumn(item);
        if (!ok)
            return nullptr;
        // Getting the key may read the record's parameters.
        const TQDMparamsItem* param = const_cast<TQDMParametryItem*>(record)->GetParams().GetParam(index);
        return param ? param->GetValueField() : nullptr;
    };
}

int TQDMParametryList::SortDirection(const TZelField& sortField) const
{
    // The text "1" sorts ascending; any other text sorts descending.
    return sortField.GetText() == QLatin1String("1") ? 1 : -1;
}

void TQDMParametryList::Save()
{
    RawScope all(*this);
    TSQLListObject::Save();
    Invalidate();
}

void TQDMParametryList::DeleteItem(int index)
{
    RawScope all(*this);
    TSQLListObject::DeleteItem(index);
    Invalidate();
}

void TQDMParametryList::ClearItems()
{
    DropStoredValues();
    TSQLListObject::ClearItems();
    m_selectedCount = 0;
    Invalidate();
}

void TQDMParametryList::AddItem(TSQLItemObject* item)
{
    TSQLListObject::AddItem(item);
    Invalidate();
}

void TQDMParametryList::QuickSort(const TZelFields& sortFields, int first, int last)
{
    // All parameters are loaded first, so that reading sort keys does not make each record read
    // its own in the middle of the sort.
    LoadAllParams();
    RawScope all(*this);
    TSQLListObject::QuickSort(sortFields, first, last);
    Invalidate();
}

void TQDMParametryList::Sort()
{
    RawScope all(*this);
    TSQLListObject::Sort();
}

void TQDMParametryList::ClearAll()
{
    DropStoredValues();
    RawScope all(*this);
    TSQLListObject::ClearAll();
    Invalidate();
}

void TQDMParametryList::DeleteAll()
{
    DropStoredValues();
    RawScope all(*this);
    TSQLListObject::DeleteAll();
    Invalidate();
}

void TQDMParametryList::Assign(TSQLObject& source, int mode)
{
    RawScope all(*this);
    TSQLListObject::Assign(source, mode);
    Invalidate();
}

void TQDMParametryList::AssignList(TQDMParametryList& source, int mode)
{
    // Order: InitNew, BeginEdit, SetNew, then the copy. With keepFlags the copy takes the source's
    // new and modified marks. On failure the item is freed.
    const auto addRecord = [this](TQDMParametryItem& from, bool keepFlags) {
        auto* item = static_cast<TQDMParametryItem*>(NewItem());
        try {
            item->SetModel(Connection());
            item->SetObjectType(from.ObjectType());
            item->SetTableCode(from.TableCode());
            item->InitNew();
            item->BeginEdit();
            item->SetNew(true);
            item->AssignRecord(from, 0);
            item->EndEdit();
            if (keepFlags) {
                item->SetNew(from.IsNew());
                item->SetModified(from.IsModified());
            }
        } catch (...) {
            FreeItem(item);
            throw;
        }
    };
    // Mode 0 appends a new copy of every visible source record and leaves the list's own records
    // alone.
    if (mode == 0) {
        for (int i = 0; i < source.Count(); ++i) {
            if (auto* from = source.GetParamItem(i))
                addRecord(*from, false);
        }
        Invalidate();
        return;
    }
    // In every other mode the list mirrors the source: own records whose ident is not in the
    // source are removed, matching records are updated, and the rest are added.
    QSet<int> sourceIdents;
    for (int i = 0; i < source.Count(); ++i)
        sourceIdents.insert(source.GetItem(i)->Ident());
    {
        RawScope all(*this);
        // Walked from the end, so that a removed item leaving the list does not shift the items
        // still to visit.
        for (int i = TSQLListObject::Count() - 1; i >= 0; --i) {
            TSQLItemObject* item = TSQLListObject::GetItem(i);
            if (!sourceIdents.contains(item->Ident()))
                item->Remove();
        }
    }
    for (int i = 0; i < source.Count(); ++i) {
        auto* from = source.GetParamItem(i);
        if (!from)
            continue;
        // A source record without an ident matches nothing and is always added.
        TSQLItemObject* own = from->Ident() > 0 ? FindById(from->Ident()) : nullptr;
        if (auto* record = dynamic_cast<TQDMParametryItem*>(own))
            record->AssignRecord(*from, 1);
        else
            addRecord(*from, true);
    }
    Invalidate();
}

namespace {

// The conditions on refeid that together cover the idents, each short enough for one statement
// (the engine takes at most 1500 values in an IN list and 64 KB of statement text). Idents that
// lie close together become one range, so a list of ten thousand neighbouring records is one
// statement, however many it holds; scattered ones go in IN lists. A range may cover idents the
// caller does not hold: their rows are the caller's to skip.
QStringList IdentConditions(QList<int> idents)
{
    // Sorted, so runs of neighbouring idents lie next to each other. The idents come from hash
    // keys, so none of them repeats.
    std::sort(idents.begin(), idents.end());
    constexpr qsizetype kMinRange = 8;       // fewer members: listed one by one
    constexpr qsizetype kMaxListed = 1500;   // the engine's limit for an IN list
    constexpr qsizetype kMaxText = 30000;    // well under the engine's statement length
    QStringList conditions;
    QStringList parts;
    QStringList listed;
    qsizetype length = 0;
    const auto flushListed = [&] {
        if (listed.isEmpty())
            return;
        parts << QStringLiteral("refeid IN (%1)").arg(listed.join(u','));
        listed.clear();
    };
    const auto flushStatement = [&] {
        flushListed();
        if (!parts.isEmpty())
            conditions << parts.join(QStringLiteral(" OR "));
        parts.clear();
        length = 0;
    };
    const auto add = [&](const QString& text, bool toList) {
        // A full statement is closed before the text would pass the length limit or the IN list
        // would pass 1500 members.
        if (length + text.size() > kMaxText || (toList && listed.size() >= kMaxListed))
            flushStatement();
        (toList ? listed : parts) << text;
        // The extra 4 counts the separator that join puts between parts.
        length += text.size() + 4;
    };
    for (qsizetype from = 0; from < idents.size();) {
        // The run from `from` grows while its span stays within twice its members and some slack.
        qsizetype to = from;
        // The subtraction is done in qint64, so two idents far apart cannot overflow an int.
        // Example: 1, 50, 200: from 1, the span to 50 is 50, more than 2*2+32=36, so each ident
        // stays alone and goes to the IN list. 100 to 140 all present (41 members) span 41 and
        // become one BETWEEN.
        while (to + 1 < idents.size()
               && qint64(idents[to + 1]) - idents[from] + 1 <= 2 * (to + 2 - from) + 32)
            ++to;
        // Only runs of at least 8 idents become a range; shorter runs are listed one by one.
        if (to + 1 - from >= kMinRange) {
            add(QStringLiteral("refeid BETWEEN %1 AND %2").arg(idents[from]).arg(idents[to]), false);
        } else {
            for (qsizetype i = from; i <= to; ++i)
                add(QString::number(idents[i]), true);
        }
        from = to + 1;
    }
    flushStatement();
    return conditions;
}

double ParamNumber(TQDMParametryItem& record, const QString& name)
{
    // 0 when the parameter does not exist or has no value field.
    TQDMparamsList& params = record.GetParams();
    const int index = params.IndexOfName(name);
    if (index < 0)
        return 0;
    const TZelField* value = params.GetParam(index)->GetValueField();
    return value ? value->GetAsFloat() : 0;
}

} // namespace

double TQDMParametryList::SumParam(const QString& name) const
{
    return SumParamExcept(nullptr, name);
}

double TQDMParametryList::SumParamExcept(const TQDMParametryItem* except, const QString& name) const
{
    // Everything is loaded first, so the sum does not read record by record. Only visible records
    // count, and except is skipped by pointer.
    const_cast<TQDMParametryList*>(this)->LoadAllParams();
    double sum = 0;
    for (int i = 0; i < Count(); ++i) {
        TQDMParametryItem* record = GetParamItem(i);
        if (record && record != except)
            sum += ParamNumber(*record, name);
    }
    return sum;
}

double TQDMParametryList::SumParamWhere(const QString& sumName, const QString& keyName, const QString& keyText) const
{
    const_cast<TQDMParametryList*>(this)->LoadAllParams();
    double sum = 0;
    for (int i = 0; i < Count(); ++i) {
        TQDMParametryItem* record = GetParamItem(i);
        if (!record)
            continue;
        TQDMparamsList& params = record->GetParams();
        const int key = params.IndexOfName(keyName);
        // The key parameter's text must match exactly; a record without that parameter does not
        // count.
        if (key >= 0 && params.GetParam(key)->GetText() == keyText)
            sum += ParamNumber(*record, sumName);
    }
    return sum;
}

QString TQDMParametryList::GetClassCaption()
{
    return Connection() ? Services().TypeCaption(*Connection(), m_typobj) : QString();
}

TQDMParametryItem* TQDMParametryList::ImportWordDocument(const QString& documentFile)
{
    // An empty path makes nothing and returns the record filled last, which may be null.
    if (documentFile.isEmpty())
        return m_wordRecord;
    auto* record = dynamic_cast<TQDMParametryItem*>(NewItem());
    if (!record)
        throw std::logic_error("the list's records have no parameters");
    try {
        record->SetModel(Connection());
        record->SetObjectType(m_typobj);
        record->InitNew();
        record->SetNew(true);
        record->BeginEdit();
        // Set before the walk, because the form-field callback writes into the record through the
        // list.
        m_wordRecord = record;
        WithWord([&] {
            TAdvFileWord word;
            word.NewDocument(documentFile);
            word.OnFormField = [this](TAdvFileWord&, TFormField& field) { ImportWordFieldToNewItem(field); };
            word.WalkFormFields();
            word.CloseDocument(false);
        });
        record->EndEdit();
    } catch (...) {
        // On failure the record is freed and is no longer the word record.
        m_wordRecord = nullptr;
        FreeItem(record);
        throw;
    }
    // The new record is in the list, so the visible set is worked out again.
    Invalidate();
    return record;
}

void TQDMParametryList::ImportWordFieldToNewItem(TFormField& field)
{
    if (m_wordRecord)
        m_wordRecord->ImportWordField(field);
}

void TQDMParametryList::DoParamChange(TQDMparamsItem& parameter)
{
    if (OnParamChange)
        OnParamChange(parameter);
}

void TQDMParametryList::LoadAllParams()
{
    RawScope all(*this);
    // Records whose values were read already take them now; the others read theirs.
    for (int i = 0; m_storedValues && i < TSQLListObject::Count(); ++i) {
        // The condition checks m_storedValues each time, because taking the last kept rows resets
        // it.
        if (auto* record = dynamic_cast<TQDMParametryItem*>(TSQLListObject::GetItem(i)); record && !record->m_params)
            ApplyStoredValues(*record);
    }
    // The records left (those with no kept rows) are read at once and filled at once.
    ReadAllValues(false);
}

void TQDMParametryList::ReadAllValues(bool keep)
{
    RawScope all(*this);
    std::vector<TQDMParametryItem*> pending;
    for (int i = 0; i < TSQLListObject::Count(); ++i) {
        auto* record = dynamic_cast<TQDMParametryItem*>(TSQLListObject::GetItem(i));
        // Pending: records without parameters and without kept rows.
        if (record && !record->m_params && !HasStoredValues(*record))
            pending.push_back(record);
    }
    if (pending.empty())
        return;
    if (!Connection()) {
        for (TQDMParametryItem* record : pending)
            record->GetParams();
        return;
    }
    // The stored records of one table code read their values together, by their idents; any other
    // record (new, or of another table code) loads its own.
    const int tableCode = pending.front()->TableCode();
    QHash<int, TQDMParametryItem*> byIdent;
    byIdent.reserve(static_cast<qsizetype>(pending.size()));
    std::vector<TQDMParametryItem*> alone;
    for (TQDMParametryItem* record : pending) {
        if (record->IsNew() || record->Ident() <= 0 || record->TableCode() != tableCode
            || byIdent.contains(record->Ident())) {
            alone.push_back(record);
            continue;
        }
        // Made now unless kept for later; kept, the record's kind of parameters is asked without
        // making them.
        TQDMparamsList* params = keep ? nullptr : &record->MakeParams();
        // Parameters that do not keep their values in rows take part in no batch read; they are
        // only marked as loaded. When keep is set they are made here as well.
        if (!(params ? params->StoresValuesInRows() : record->ParamsStoreValuesInRows())) {
            (params ? *params : record->MakeParams()).SetValuesLoaded(true);
            continue;
        }
        byIdent.insert(record->Ident(), record);
    }
    if (!byIdent.isEmpty()) {
        StoredValues* stored = nullptr;
        if (keep) {
            if (!m_storedValues)
                m_storedValues = std::make_unique<StoredValues>();
            stored = m_storedValues.get();
            for (TQDMParametryItem* record : std::as_const(byIdent))
                stored->of[record].ident = record->Ident();
        }
        // Exactly the records the list holds: the list's query run again could give other rows
        // (FIRST n without its order) and misses the records added by hand. The idents are our
        // own numbers. Rows of idents the list does not hold are handed to no record.
        for (const QString& condition : IdentConditions(byIdent.keys())) {
            auto s = std::make_unique<TZelSelector>(Connection());
            s->SQL << QStringLiteral("SELECT * FROM parval WHERE reftbl=:parreftbl AND (%1)").arg(condition);
            BindInteger(s->GetParams(), QStringLiteral("parreftbl"), tableCode);
            if (!keep) {
                // Each row fills its parameter as it is read and is not kept.
                TValueRowColumns columns;
                // accept=false drops each row after it fills its parameter, so the selector keeps
                // no rows. Columns are located again for each row.
                s->OnRow = [&byIdent, &columns](TZelFields& row, bool& accept) {
                    columns.ForRow(row);
                    if (TQDMParametryItem* record = byIdent.value(columns.Refeid(row)))
                        record->m_params->ApplyValueRow(row, columns);
                    accept = false;
                };
                s->Execute();
                continue;
            }
            // The rows stay in the query's compact store; each record makes its parameters from
            // its own when it is first asked for them (ApplyStoredValues).
            s->Execute();
            TZelRows& rows = s->Rows;
            // The refeid column is found from the first row; an empty result gives -1, and the
            // loop does nothing.
            const int refeid = rows.IsEmpty() ? -1 : rows.FieldIndex(0, QStringLiteral("refeid"));
            for (int r = 0; refeid >= 0 && r < rows.Count(); ++r) {
                if (rows.IsEmpty(r, refeid))
                    continue;
                if (TQDMParametryItem* record = byIdent.value(rows.Integer(r, refeid)))
                    stored->of[record].rows.emplace_back(&rows, r);
            }
            stored->selects.push_back(std::move(s));
        }
        if (!keep) {
            // Records with no rows at all are still marked as loaded, because their values are
            // simply empty.
            for (TQDMParametryItem* record : std::as_const(byIdent))
                record->m_params->SetValuesLoaded(true);
        }
    }
    // Each record outside the batch reads its own values through GetParams.
    for (TQDMParametryItem* record : alone)
        record->GetParams();
}

bool TQDMParametryList::HasStoredValues(const TQDMParametryItem& record) const
{
    return m_storedValues && m_storedValues->of.count(&record) != 0;
}

bool TQDMParametryList::ApplyStoredValues(TQDMParametryItem& record)
{
    if (!m_storedValues)
        return false;
    auto it = m_storedValues->of.find(&record);
    if (it == m_storedValues->of.end())
        return false;
    // The entry is taken out before it is applied, so a second call, or a call after a throw,
    // finds nothing for this record.
    const StoredValues::Rows values = std::move(it->second);
    m_storedValues->of.erase(it);
    bool applied = false;
    // Rows kept under another ident are not applied. The call returns false, so GetParams reads
    // the values some other way.
    if (values.ident == record.Ident()) {
        TQDMparamsList& params = record.MakeParams();
        try {
            TValueRowColumns columns;
            for (const auto& [rows, index] : values.rows) {
                const TZelFields& row = *rows->GetRow(index);
                columns.ForRow(row);
                params.ApplyValueRow(row, columns);
                rows->ForgetMade(index); // the next record's rows take its memory
            }
        } catch (...) {
            record.m_params.reset(); // asked again, the record reads its own
            throw;
        }
        params.SetValuesLoaded(true);
        applied = true;
    }
    if (m_storedValues->of.empty())
        m_storedValues.reset(); // every record took its values: the rows go
    return applied;
}

void TQDMParametryList::DropStoredValues()
{
    m_storedValues.reset();
}

void TQDMParametryList::ForgetStoredValues(const TQDMParametryItem& record)
{
    // Once no record has kept rows any more, the rows and their selectors are freed.
    if (m_storedValues && m_storedValues->of.erase(&record) != 0 && m_storedValues->of.empty())
        m_storedValues.reset();
}

} // namespace beacon
