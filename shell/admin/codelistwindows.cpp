/*
 * Builds the administration windows for code lists and parameter definitions, plus the helpers
 * that save them and fill their report. The list windows TFrmLcislst, TFrmLcisval, TFrmlprodukt
 * and TFrmlsyspar show cached collections in a grid. Their handlers open the item dialogs
 * TFrmicislst, TFrmicisval and TFrmisyspar, which are bound to one record's fields. Adding and
 * deleting change the cached collections; the database is written when a top window's CanClose
 * runs SaveCodeLists or SaveApplications inside one RunInBracket call. Every action handler, and
 * both opening functions at the end, calls RequireAdministration before touching data.
 */
#include "shell/admin/codelistwindows.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "global/clientglobal.h"
#include "reportdocument.h"
#include "rights/users.h"
#include "shell/admin/useradmin.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace beacon {

namespace {

// The lowest number the generators give to a list made by a user of the program: the lists below
// it come with the program.
constexpr int kFirstOwnListNumber = 1000;

// Lays out one labelled row in a four-column grid: the label goes right-aligned in column 0 and
// the control in column 1, then extra and extra2 in columns 2 and 3. For example, the parameter
// dialog's code-list row puts the drop-down in column 1 and the Nový and Hodnoty buttons beside
// it.
void AddRow(QGridLayout* grid, int row, const QString& label, QWidget* control, QWidget* extra = nullptr,
            QWidget* extra2 = nullptr)
{
    // The label gets the control's parent so both sit in the same widget; setBuddy lets the
    // label's mnemonic move focus to the control.
    auto* text = new QLabel(label, control->parentWidget());
    text->setBuddy(control);
    grid->addWidget(text, row, 0, Qt::AlignRight | Qt::AlignTop);
    // The control spans one column when an extra widget follows it, otherwise three, so it fills
    // columns 1 to 3.
    grid->addWidget(control, row, 1, 1, extra ? 1 : 3);
    if (extra)
        grid->addWidget(extra, row, 2);
    if (extra2)
        grid->addWidget(extra2, row, 3);
}

// Attaches a text edit to one column of the record, looked up by its name.
void Bind(TTvEdit* edit, TSQLItemObject& item, const char* column)
{
    edit->SetField(item.FieldByName(QString::fromLatin1(column)));
}

// A drop-down over a list: caption and value fields, optionally with an empty entry.
void BindCombo(TPelComboBox* combo, TSQLListObject* list, const QString& caption, const QString& value,
               TSQLItemObject& item, const char* column)
{
    // The caption field is what the drop-down shows and the value field is what it writes into the
    // bound column. For the kind drop-down, ciscap is shown and cisval is stored into typpar.
    combo->SetListSource(list);
    combo->SetListFieldName(caption);
    combo->SetListFieldValue(value);
    TZelField* field = item.FieldByName(QString::fromLatin1(column));
    combo->SetField(field);
    // A column the database does not have (the solver of older schemas) is shown disabled.
    combo->setEnabled(field != nullptr);
}

// Adds an entry that stores the text 0 with the given caption. It is used where 0 in the column
// means none, which matches the number > 0 checks later in this file.
void UseNullEntry(TPelComboBox* combo, const QString& caption)
{
    combo->UseNull = true;
    combo->NullValue = QStringLiteral("0");
    combo->NullCaption = caption;
}

// The values of the user groups, for the group drop-downs.
TSQLListObject* UserGroupValues()
{
    return GetCodeLists(RequireClientGlobal()).GetValues(CodeList::UserGroups);
}

// The calendars a definition may name as its target ("nazkal" is the calendars' name parameter,
// table code 14); an empty list where the calendars are not part of the database.
TSQLListObject* CalendarChoices(TLNVGlobal& global)
{
    // CachedList keeps the list under its key, so later calls get the same object. The first
    // lambda makes an empty list and the second fills it over the global connection.
    return &global.CachedList(
        QStringLiteral("admin-calendar-choices"), [] { return std::make_unique<TSQLListObject>(); },
        [&global](TSQLListObject& list) {
            list.SetModel(&global.GetConnection());
            TZelSelector probe(&global.GetConnection());
            // Probes the catalogue for the EVICAL table so that the query on evical is only run
            // where the table exists.
            probe.SQL << QStringLiteral("SELECT COUNT(*) FROM rdb$relations WHERE rdb$relation_name='EVICAL'");
            probe.Execute();
            // No row, or a count of 0, leaves the list empty and the calendar drop-down with only
            // its none entry.
            if (probe.Rows.IsEmpty() || probe.Rows.GetRow(0)->GetField(0)->GetText().toInt() == 0)
                return;
            // The join keeps one parameter value per calendar, the one whose definition is named
            // nazkal, so each calendar appears with its name; ORDER BY 2 sorts by that name.
            list.LoadSQL(QStringLiteral(
                "SELECT e.ident, p.valstr AS nazkal FROM evical e JOIN parval p ON p.reftbl=14 AND p.refeid=e.ident "
                "AND p.syspar IN (SELECT s.ident FROM syspar s WHERE s.typobj=1000 AND s.nazpar='nazkal') ORDER BY 2"));
        });
}

// The values of deleted lists go with them.
void SaveDeletedListValues(TQDMCislstList& lists)
{
    // Walks the lists removed from the collection and saves each one's loaded values, so the value
    // deletions made by DeleteAll in TFrmLcislst::actDelExecute are written; a null from
    // LoadedValues is skipped.
    for (int i = 0; i < lists.DeletedCount(); ++i) {
        if (TQDMCisvalList* values = static_cast<TQDMCislstItem*>(lists.GetDeletedItem(i))->LoadedValues())
            values->Save();
    }
}

} // namespace

// A list is protected only when all three hold: it is already stored, it is marked system, and its
// ident is below kFirstOwnListNumber. A stored system list with ident 12 is protected; the same
// list with ident 1000 is not; a new list is never protected.
bool IsProtectedCodeList(const TQDMCislstItem& list)
{
    return !list.IsNew() && list.IsSystem() && IntegerOrZero(list, QStringLiteral("ident")) < kFirstOwnListNumber;
}

void SaveCodeLists(TZelDBModel& connection, TQDMCislstList& lists)
{
    // Both steps share one bracket on the connection, with the deleted lists' values written
    // before the lists themselves.
    RunInBracket(connection, [&] {
        SaveDeletedListValues(lists);
        lists.Save();
    });
}

void SaveApplications(TZelDBModel& connection, TSQLListObject& types, TQDMCislstList& lists)
{
    // The order inside the one bracket is the object types first, then the deleted lists' values,
    // then the code lists.
    RunInBracket(connection, [&] {
        types.Save();
        SaveDeletedListValues(lists);
        lists.Save();
    });
}

// Adds the header band once, then one parametr band per definition in list order. Before each
// band, the definition's raw fields are set as variables, followed by typpar, gloid and glopar.
void FillDefinitionsReport(report::ReportDocument& report, const QString& typeCaption, TQDMsysparList& definitions,
                           TQDMCislstList& lists)
{
    report.setVariable(QStringLiteral("cisnam"), typeCaption);
    report.addBand(QStringLiteral("header"));
    for (int i = 0; i < definitions.Count(); ++i) {
        TQDMsysparItem& definition = *definitions.GetDefinition(i);
        std::vector<std::pair<QString, QString>> values;
        const TZelFields& fields = definition.GetFields();
        for (int f = 0; f < fields.Count(); ++f)
            values.emplace_back(fields.GetField(f)->Name(), fields.GetField(f)->GetText());
        report.addVariables(QString(), values);
        // The kind is shown by its caption from the value-kind code list rather than as its
        // number.
        report.setVariable(QStringLiteral("typpar"), lists.FindValueCaption(CodeList::ValueKinds, definition.Kind()));
        const int glopar = IntegerOrZero(definition, QStringLiteral("glopar"));
        // A glopar of 0 or less means no list, and so does a number no list has: in both cases
        // gloid and glopar stay empty. With glopar 1005 found, gloid is "1005" and glopar is that
        // list's cisnam.
        const TQDMCislstItem* list = glopar > 0 ? lists.FindList(glopar) : nullptr;
        report.setVariable(QStringLiteral("gloid"), list ? QString::number(glopar) : QString());
        report.setVariable(QStringLiteral("glopar"), list ? DisplayTextOrEmpty(*list, QStringLiteral("cisnam")) : QString());
        report.addBand(QStringLiteral("parametr"));
    }
}

// --- TFrmicislst -----------------------------------------------------------------------------------

TFrmicislst::TFrmicislst(QWidget* parent) : TFrmAdminItem(QStringLiteral("FrmIcislst"), QSize(485, 186), parent)
{
    setWindowTitle(QStringLiteral("Vlasnosti číselníku"));
    // With StoresOnOk off, OK leaves the edits in the record, and the owning list window writes
    // them when it saves.
    StoresOnOk = false;
    auto* grid = new QGridLayout(pDesktop);
    ecisnam = Named<TTvEdit>(pDesktop, "ecisnam");
    etyppro = Named<TTvEdit>(pDesktop, "etyppro");
    esysgrp = Named<TPelComboBox>(pDesktop, "esysgrp");
    AddRow(grid, 0, QStringLiteral("Název:"), ecisnam);
    AddRow(grid, 1, QStringLiteral("Typ:"), etyppro);
    AddRow(grid, 2, QStringLiteral("Skupina uživatelů:"), esysgrp);
    // Column 1 (the controls) takes the extra width and row 3, below the last row, the extra
    // height, so the rows stay packed at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
}

void TFrmicislst::SetItem(TSQLItemObject* item)
{
    // With a null item only the base class runs; the editors are not rebound.
    TFrmAdminItem::SetItem(item);
    if (!item)
        return;
    Bind(ecisnam, *item, "cisnam");
    Bind(etyppro, *item, "typpro");
    // The user-group drop-down shows each group's ciscap and stores its cisval into sysgrp.
    BindCombo(esysgrp, UserGroupValues(), QStringLiteral("ciscap"), QStringLiteral("cisval"), *item, "sysgrp");
}

// --- TFrmicisval -----------------------------------------------------------------------------------

TFrmicisval::TFrmicisval(QWidget* parent)
    : TFrmAdminItem(QStringLiteral("FrmIcisval"), QSize(420, 250), parent)
    , Editors(*pDesktop)
{
    setWindowTitle(QStringLiteral("Hodnota"));
}

void TFrmicisval::SetItem(TSQLItemObject* item)
{
    TFrmAdminItem::SetItem(item);
    // Editors was built over pDesktop in the initializer list and is bound here to the record and
    // the user-group values.
    if (item)
        Editors.Bind(*item, UserGroupValues());
}

// --- TFrmLcisval -----------------------------------------------------------------------------------

TFrmLcisval::TFrmLcisval(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLcisval"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Hodnoty"));
    // actAddExecute is not an override, so it is connected here; edit and delete are virtual
    // overrides of the base class.
    connect(actAdd, &QAction::triggered, this, &TFrmLcisval::actAddExecute);
}

void TFrmLcisval::InitList()
{
    // The wsFixed columns keep their widths; the caption column, wsSpace, takes the remaining
    // width.
    AddColumn(QStringLiteral("cisval"), QStringLiteral("hodnota"), 0, 50, wsFixed);
    AddColumn(QStringLiteral("ciscap"), QStringLiteral("název"), 1, 100, wsSpace);
    AddColumn(QStringLiteral("cisord"), QStringLiteral("zařazení"), 0, 50, wsFixed);
    AddColumn(QStringLiteral("valint"), QStringLiteral("hodnota 2"), 0, 50, wsFixed);
}

void TFrmLcisval::actAddExecute()
{
    // List() is null until SetList has run, and then the action does nothing.
    if (!RequireAdministration() || !List())
        return;
    TSQLItemObject* value = NewItemInEdit(*List());
    // A new value inherits the user group of the code list that owns this value list. This only
    // happens when the owner is a code list and the value has a sysgrp column: an owner with
    // sysgrp 3 gives the value sysgrp 3.
    if (auto* owner = dynamic_cast<TQDMCislstItem*>(List()->Owner())) {
        if (TZelField* group = value->FieldByName(QStringLiteral("sysgrp")))
            group->SetAsInteger(IntegerOrZero(*owner, QStringLiteral("sysgrp")));
    }
    TFrmicisval dialog;
    dialog.StoresOnOk = false; // saved with its code list
    // RefreshRows runs whatever the dialog's outcome, so the grid always reflects the list
    // afterwards.
    EditNewItem(dialog, *List(), value, this);
    RefreshRows();
}

void TFrmLcisval::actEditExecute()
{
    // The row is checked before the right, so with no active row nothing is asked or shown.
    TSQLItemObject* value = ItemOfRow(GrdMain->ActiveRow());
    if (!value || !RequireAdministration())
        return;
    // BeginEdit opens the record for editing before the dialog binds to it.
    value->BeginEdit();
    TFrmicisval dialog;
    dialog.SetItem(value);
    ExecModal(dialog, this);
    RefreshRows();
}

void TFrmLcisval::actDelExecute()
{
    TSQLItemObject* value = ItemOfRow(GrdMain->ActiveRow());
    if (!value || !RequireAdministration())
        return;
    // Any answer but Yes leaves the value in place.
    if (Ui().Ask(kDeleteRowQuestion, UiButtons::YesNo) != UiAnswer::Yes)
        return;
    value->Remove();
    RefreshRows();
}

// --- TFrmLcislst -----------------------------------------------------------------------------------

TFrmLcislst::TFrmLcislst(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLcislst"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Standardní číselníky"));
    connect(actAdd, &QAction::triggered, this, &TFrmLcislst::actAddExecute);
    // Hodnoty has no shortcut and goes into the item menu before Edit. A double click on a row
    // triggers it, so the values open rather than the list's properties.
    actCisval = AddFormAction("actCisval", QStringLiteral("Hodnoty"), QKeySequence(), Qt::WidgetWithChildrenShortcut);
    connect(actCisval, &QAction::triggered, this, &TFrmLcislst::actCisvalExecute);
    mPolozky->insertAction(actEdit, actCisval);
    GrdMain->OnDblClick = [this](int) { actCisval->trigger(); };
}

void TFrmLcislst::InitList()
{
    AddColumn(QStringLiteral("ident"), QStringLiteral("ID"), 1, 50, wsFixed);
    AddColumn(QStringLiteral("typpro"), QStringLiteral("Typ"), 1, 50, wsFixed);
    AddColumn(QStringLiteral("cisnam"), QStringLiteral("Název"), 1, 100, wsSpace);
}

void TFrmLcislst::actCisvalExecute()
{
    // dynamic_cast gives null for a row that is not a code-list item, which ends the action just
    // like an empty row.
    auto* list = dynamic_cast<TQDMCislstItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!list || !RequireAdministration())
        return;
    // Created with new and handed to ShowAdminWindow, so it opens non-modally, unlike the value
    // window that TFrmisyspar runs modally.
    auto* values = new TFrmLcisval();
    values->setWindowTitle(DisplayTextOrEmpty(*list, QStringLiteral("cisnam")));
    values->SetList(&list->GetValues());
    ShowAdminWindow(values);
}

void TFrmLcislst::actAddExecute()
{
    if (!RequireAdministration() || !List())
        return;
    auto* list = static_cast<TQDMCislstItem*>(NewItemInEdit(*List()));
    // A list made by anybody but the administrator account is a user list.
    if (!App().IsAdministrator())
        list->SetSystem(false);
    // TFrmicislst turns StoresOnOk off itself, so the new list stays in the collection unsaved
    // until this window closes.
    TFrmicislst dialog;
    EditNewItem(dialog, *List(), list, this);
    RefreshRows();
}

void TFrmLcislst::actEditExecute()
{
    TSQLItemObject* list = ItemOfRow(GrdMain->ActiveRow());
    if (!list || !RequireAdministration())
        return;
    // BeginEdit opens the list record for editing before the dialog binds to it.
    list->BeginEdit();
    TFrmicislst dialog;
    dialog.SetItem(list);
    ExecModal(dialog, this);
    RefreshRows();
}

void TFrmLcislst::actDelExecute()
{
    auto* list = dynamic_cast<TQDMCislstItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!list || !RequireAdministration())
        return;
    // A protected list stops here, with a message naming it, before the delete question is asked.
    if (IsProtectedCodeList(*list)) {
        ShowError(QStringLiteral("Číselník „%1“ používá program; nelze ho odstranit.")
                      .arg(DisplayTextOrEmpty(*list, QStringLiteral("cisnam"))));
        return;
    }
    if (Ui().Ask(kDeleteRowQuestion, UiButtons::YesNo) != UiAnswer::Yes)
        return;
    // The values are marked deleted before the list is removed, so that SaveDeletedListValues can
    // later write those deletions through the removed list.
    list->GetValues().DeleteAll();
    list->Remove();
    RefreshRows();
}

bool TFrmLcislst::CanClose()
{
    // A window whose list is not the code-list collection, or that has no connection, closes
    // without saving.
    auto* lists = dynamic_cast<TQDMCislstList*>(List());
    if (!lists || !lists->Connection())
        return true;
    // RunShowingError shows a failure and returns false, which keeps the window open with its
    // edits.
    return RunShowingError([&] { SaveCodeLists(*lists->Connection(), *lists); });
}

// --- TFrmisyspar -----------------------------------------------------------------------------------

TFrmisyspar::TFrmisyspar(QWidget* parent) : TFrmAdminItem(QStringLiteral("FrmIsyspar"), QSize(583, 412), parent)
{
    setWindowTitle(QStringLiteral("Parametr"));
    StoresOnOk = false; // saved when "Aplikace" closes
    auto* grid = new QGridLayout(pDesktop);
    enazpar = Named<TTvEdit>(pDesktop, "enazpar");
    // Fixed at 90 and left-aligned after the rows are added, so the stretching column 1 does not
    // widen the name field.
    enazpar->setFixedWidth(90);
    ecappar = Named<TTvEdit>(pDesktop, "ecappar");
    etyppar = Named<TPelComboBox>(pDesktop, "etyppar");
    eglopar = Named<TPelComboBox>(pDesktop, "eglopar");
    bAddGlo = new QPushButton(QStringLiteral("Nový"), pDesktop);
    bAddGlo->setObjectName(QStringLiteral("bAddGlo"));
    bValues = new QPushButton(QStringLiteral("Hodnoty"), pDesktop);
    bValues->setObjectName(QStringLiteral("bValues"));
    // Neither button is an auto-default, so Enter in an editor does not press Nový or Hodnoty
    // instead of the dialog's default button.
    for (QPushButton* button : {bAddGlo, bValues})
        button->setAutoDefault(false);
    connect(bAddGlo, &QPushButton::clicked, this, &TFrmisyspar::actAddGloExecute);
    connect(bValues, &QPushButton::clicked, this, &TFrmisyspar::actValuesExecute);
    edefval = Named<TTvEdit>(pDesktop, "edefval");
    ehlpint = Named<TTvEdit>(pDesktop, "ehlpint");
    ereftrg = Named<TTvEdit>(pDesktop, "ereftrg");
    eusrend = Named<TPelComboBox>(pDesktop, "eusrend");
    estdusr = Named<TPelComboBox>(pDesktop, "estdusr");
    eextsql = Named<TTvSynMemoEdit>(pDesktop, "eextsql");
    AddRow(grid, 0, QStringLiteral("Název:"), enazpar);
    AddRow(grid, 1, QStringLiteral("Popis:"), ecappar);
    AddRow(grid, 2, QStringLiteral("Datový typ parametru:"), etyppar);
    AddRow(grid, 3, QStringLiteral("Číselník:"), eglopar, bAddGlo, bValues);
    AddRow(grid, 4, QStringLiteral("Default:"), edefval);
    AddRow(grid, 5, QStringLiteral("událost dnů:"), ehlpint);
    AddRow(grid, 6, QStringLiteral("Cílová položka:"), ereftrg);
    AddRow(grid, 7, QStringLiteral("Řešitel:"), eusrend);
    AddRow(grid, 8, QStringLiteral("Cílový kalendář:"), estdusr);
    AddRow(grid, 9, QStringLiteral("Externí SQL dotaz:"), eextsql);
    grid->setColumnStretch(1, 1);
    // Row 9, the SQL memo, takes the extra height.
    grid->setRowStretch(9, 1);
    grid->setAlignment(enazpar, Qt::AlignLeft);
    // Each of the three choice drop-downs gets an entry storing 0: no code list (blank caption),
    // no solver notification, no calendar.
    UseNullEntry(eglopar, QString());
    UseNullEntry(eusrend, QStringLiteral("neupozorňovat"));
    UseNullEntry(estdusr, QStringLiteral("není"));
}

void TFrmisyspar::SetItem(TSQLItemObject* item)
{
    TFrmAdminItem::SetItem(item);
    if (!item)
        return;
    // The global supplies the cached code lists, users and calendar choices that the drop-downs
    // read.
    TLNVGlobal& global = RequireClientGlobal();
    TQDMCislstList& lists = GetCodeLists(global);
    Bind(enazpar, *item, "nazpar");
    Bind(ecappar, *item, "cappar");
    Bind(edefval, *item, "defval");
    Bind(ehlpint, *item, "hlpint");
    Bind(ereftrg, *item, "reftrg");
    // The memo is bound directly because Bind takes only a TTvEdit.
    eextsql->SetField(item->FieldByName(QStringLiteral("extsql")));
    BindCombo(etyppar, lists.GetValues(CodeList::ValueKinds), QStringLiteral("ciscap"), QStringLiteral("cisval"), *item,
              "typpar");
    // The code-list drop-down is filled from the code-list collection itself: it shows cisnam and
    // stores ident into glopar.
    BindCombo(eglopar, &lists, QStringLiteral("cisnam"), QStringLiteral("ident"), *item, "glopar");
    BindCombo(eusrend, &GetUsers(global), QStringLiteral("realna"), QStringLiteral("ident"), *item, "usrend");
    // The calendar list may be empty; the drop-down is still disabled only when the record has no
    // stdusr column.
    BindCombo(estdusr, CalendarChoices(global), QStringLiteral("nazkal"), QStringLiteral("ident"), *item, "stdusr");
}

void TFrmisyspar::actAddGloExecute()
{
    if (!RequireAdministration())
        return;
    TLNVGlobal& global = RequireClientGlobal();
    TQDMCislstList& lists = GetCodeLists(global);
    TFrmicislst dialog;
    // The new list is created in the shared code-list collection on the global connection and
    // edited in its dialog, which leaves it unsaved. Refill then makes it selectable in the
    // drop-down at once.
    EditNewItem(dialog, lists, NewItemInEdit(lists, &global.GetConnection()), this);
    eglopar->Refill();
}

void TFrmisyspar::actValuesExecute()
{
    if (!RequireAdministration())
        return;
    // The list is the one the drop-down holds; the empty entry names none.
    const int number = Item() ? IntegerOrZero(*Item(), QStringLiteral("glopar")) : 0;
    // A number > 0 is required because the empty entry stores 0; a number that no list has also
    // ends the action silently.
    TQDMCislstItem* list = number > 0 ? GetCodeLists(RequireClientGlobal()).FindList(number) : nullptr;
    if (!list)
        return;
    // Runs on the stack and modally, while TFrmLcislst opens the same window on the heap through
    // ShowAdminWindow.
    TFrmLcisval values;
    values.setWindowTitle(DisplayTextOrEmpty(*list, QStringLiteral("cisnam")));
    values.SetList(&list->GetValues());
    ExecModal(values, this);
}

// --- TFrmlsyspar -----------------------------------------------------------------------------------

TFrmlsyspar::TFrmlsyspar(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLsyspar"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Parametry produktu"));
    connect(actAdd, &QAction::triggered, this, &TFrmlsyspar::actAddExecute);
    // Tisk is appended at the end of the item menu, after a separator.
    actReport = AddFormAction("actReport", QStringLiteral("Tisk"), QKeySequence(), Qt::WidgetWithChildrenShortcut);
    connect(actReport, &QAction::triggered, this, &TFrmlsyspar::actReportExecute);
    mPolozky->addSeparator();
    mPolozky->addAction(actReport);
}

void TFrmlsyspar::InitList()
{
    // Wider than the classic 20 and 40: a definition's number and name must be readable.
    AddColumn(QStringLiteral("ident"), QStringLiteral("ID"), 1, 40, wsFixed);
    AddColumn(QStringLiteral("nazpar"), QStringLiteral("název"), 1, 70, wsFixed);
    AddColumn(QStringLiteral("cappar"), QStringLiteral("popis"), 1, 100, wsSpace);
    AddColumn(QStringLiteral("typpar"), QStringLiteral("typ"), 1, 30, wsSpace);
    AddColumn(QStringLiteral("glopar"), QStringLiteral("číselník"), 1, 100, wsSpace);
    AddColumn(QStringLiteral("stdusr"), QStringLiteral("kalendář"), 1, 60, wsFixed);
    AddColumn(QStringLiteral("reftrg"), QStringLiteral("cíl"), 1, 50, wsFixed);
}

// Two columns show text instead of numbers: typpar shows the caption of its value kind, and glopar
// shows its code list's name. A glopar of 0 or an unknown number gives empty text, so glopar 1005
// shows that list's cisnam. The lookup runs for every cell drawn, and other columns use the base
// text.
QString TFrmlsyspar::GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item)
{
    TQDMCislstList& lists = GetCodeLists(RequireClientGlobal());
    if (fieldName == QLatin1String("typpar"))
        return lists.FindValueCaption(CodeList::ValueKinds, IntegerOrZero(item, fieldName));
    if (fieldName == QLatin1String("glopar")) {
        const int number = IntegerOrZero(item, fieldName);
        const TQDMCislstItem* list = number > 0 ? lists.FindList(number) : nullptr;
        return list ? DisplayTextOrEmpty(*list, QStringLiteral("cisnam")) : QString();
    }
    return TFrmListObject::GetCellText(fieldName, field, item);
}

void TFrmlsyspar::actAddExecute()
{
    if (!RequireAdministration() || !List())
        return;
    TSQLItemObject* definition = NewItemInEdit(*List());
    // When the list belongs to an object type and the definition has a stdusr column, stdusr is
    // preset from the type's sysgrp before the dialog opens.
    if (auto* type = dynamic_cast<TQDMProduktItem*>(List()->Owner())) {
        if (TZelField* calendar = definition->FieldByName(QStringLiteral("stdusr")))
            calendar->SetAsInteger(IntegerOrZero(*type, QStringLiteral("sysgrp")));
    }
    TFrmisyspar dialog;
    EditNewItem(dialog, *List(), definition, this);
    RefreshRows();
}

void TFrmlsyspar::actEditExecute()
{
    TSQLItemObject* definition = ItemOfRow(GrdMain->ActiveRow());
    if (!definition || !RequireAdministration())
        return;
    definition->BeginEdit();
    TFrmisyspar dialog;
    dialog.SetItem(definition);
    ExecModal(dialog, this);
    RefreshRows();
}

void TFrmlsyspar::actDelExecute()
{
    TSQLItemObject* definition = ItemOfRow(GrdMain->ActiveRow());
    if (!definition || !RequireAdministration())
        return;
    if (Ui().Ask(kDeleteRowQuestion, UiButtons::YesNo) != UiAnswer::Yes)
        return;
    definition->Remove();
    RefreshRows();
}

void TFrmlsyspar::actReportExecute()
{
    // The report needs the owning object type; a list without one ends the action.
    auto* type = List() ? dynamic_cast<TQDMProduktItem*>(List()->Owner()) : nullptr;
    if (!type || !RequireAdministration())
        return;
    TLNVGlobal& global = RequireClientGlobal();
    // The unique_ptr frees the window if filling fails; only a filled report is released to
    // ShowAdminWindow.
    auto window = std::make_unique<TFormReport>();
    const bool filled = RunShowingError([&] {
        window->ResetReport();
        window->LoadTemplate(QStringLiteral("parametry.ar"));
        window->Report().setTitle(QStringLiteral("PARAMETRY"));
        window->setWindowTitle(QStringLiteral("Parametry: ") + DisplayTextOrEmpty(*type, QStringLiteral("ciscap")));
        // The dynamic_cast to a reference throws std::bad_cast inside the guarded block if the
        // list is not a definition list.
        FillDefinitionsReport(window->Report(), DisplayTextOrEmpty(*type, QStringLiteral("ciscap")),
                              dynamic_cast<TQDMsysparList&>(*List()), GetCodeLists(global));
    });
    if (filled)
        ShowAdminWindow(window.release());
}

// --- TFrmlprodukt ----------------------------------------------------------------------------------

TFrmlprodukt::TFrmlprodukt(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLprodukt"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Aplikace"));
    // Add and delete are both hidden and disabled, so the types can only be edited, which opens
    // their definitions.
    actAdd->setVisible(false);
    actAdd->setEnabled(false);
    actDel->setVisible(false);
    actDel->setEnabled(false);
}

void TFrmlprodukt::InitList()
{
    AddColumn(QStringLiteral("cisval"), QStringLiteral("ID"), 1, 100, wsSpace);
    AddColumn(QStringLiteral("ciscap"), QStringLiteral("Název"), 1, 100, wsSpace);
}

void TFrmlprodukt::actEditExecute()
{
    auto* type = dynamic_cast<TQDMProduktItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!type || !RequireAdministration())
        return;
    // Each type's definitions open in their own non-modal window; their edits wait for this
    // window's save.
    auto* definitions = new TFrmlsyspar();
    definitions->setWindowTitle(QStringLiteral("Parametry produktu: ") + DisplayTextOrEmpty(*type, QStringLiteral("ciscap")));
    definitions->SetList(&type->GetDefinitions());
    ShowAdminWindow(definitions);
}

bool TFrmlprodukt::CanClose()
{
    // Without a list or a connection there is nothing to save, and the window closes.
    if (!List() || !List()->Connection())
        return true;
    TSQLListObject& types = *List();
    return RunShowingError([&] {
        // Types, definitions and code lists are written in one bracket, so a code list added from
        // a definition dialog is saved together with the definition that names it.
        SaveApplications(*types.Connection(), types, GetCodeLists(RequireClientGlobal()));
    });
}

// --- opening ---------------------------------------------------------------------------------------

void OpenCodeLists(TLNVGlobal& global)
{
    if (!RequireAdministration())
        return;
    // Both opening functions hand the client's cached collection to a new top window, which saves
    // it when it closes.
    auto* window = new TFrmLcislst();
    window->SetList(&GetCodeLists(global));
    ShowAdminWindow(window);
}

void OpenApplications(TLNVGlobal& global)
{
    if (!RequireAdministration())
        return;
    auto* window = new TFrmlprodukt();
    window->SetList(&GetApplications(global));
    ShowAdminWindow(window);
}

} // namespace beacon
