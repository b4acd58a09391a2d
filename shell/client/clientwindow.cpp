/*
 * Builds and runs the client's main window: an MDI area holding every list and record window, the
 * tray icon, the job spooler and the menus. Actions are kept by object name, so ApplyRights, the
 * subclasses and the module tool bar find them after BuildMenus; TFrmmOrganizace and TFrmmTarvesco
 * add their module actions in constructors that run after the base menus exist. Startup runs the
 * log-in and then ApplyLogin, which enables actions by the administration right and by the classes
 * the linker resolves. After the first show, FirstRun and AfterShow run from the event loop, and
 * closing asks about open children.
 */
#include "shell/client/clientwindow.h"

#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "definitions/savedqueries.h"
#include "global/clientglobal.h"
#include "inifile.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramrecord.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/admin/adminright.h"
#include "shell/admin/codelistwindows.h"
#include "shell/admin/databasebackup.h"
#include "shell/admin/useradmin.h"
#include "shell/forms/frmiparams.h"
#include "shell/base/mainwindow.h"
#include "shell/client/aboutwindow.h"
#include "shell/client/passwordchange.h"
#include "shell/client/validation.h"
#include "shell/forms/formplacement.h"
#include "shell/forms/formtranslation.h"
#include "shell/forms/filterdefinitions.h"
#include "shell/forms/filterdialogs.h"
#include "shell/forms/frmcustom.h"
#include "shell/forms/frmlist.h"
#include "shell/jobs/jobspooler.h"
#include "shell/tray/notifyicon.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace beacon {

namespace {

// The window owns the list it shows: the list goes when the window goes.
void KeepWithWindow(QObject& window, std::unique_ptr<TSQLObject> list)
{
    // The list is taken from the unique_ptr and deleted by a lambda on the window's destroyed
    // signal, so it lives exactly as long as the window object.
    TSQLObject* kept = list.release();
    QObject::connect(&window, &QObject::destroyed, [kept] { delete kept; });
}

// The pictures come from the desktop's icon theme; where the desktop names none (a bare X server,
// the offscreen platform) from Adwaita, which the set-up installs.
void UseIconTheme()
{
    // An empty theme name or hicolor, the fallback theme, counts as no theme named; any other
    // theme the desktop chose is kept.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    // Such platforms also look for themes only among Qt's resources.
    QStringList paths = QIcon::themeSearchPaths();
    // Every icons folder under the generic data locations is appended once, after the search paths
    // Qt already has.
    for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// The pictures of the module buttons by their index.
QIcon ModuleIcon(int index)
{
    static const char* const kNames[] = {"mail-message-new", "x-office-document", "system-users", "x-office-spreadsheet",
                                         "x-office-calendar", "applications-engineering", "accessories-calculator"};
    // An index outside the table gives an empty icon, so a module button loaded with an unknown
    // picture number shows only its text.
    if (index < 0 || index >= static_cast<int>(std::size(kNames)))
        return QIcon();
    return QIcon::fromTheme(QString::fromLatin1(kNames[index]));
}

// The main window's object name, under which its placement is stored and its texts are collected
// for translation.
const QString kMainFormName = QStringLiteral("FrmmTarvesco");
// The object type of organisations.
constexpr int kOrganisationType = 70;
// Object type of the list the POP3 action opens, enabled only when the linker resolves that type's
// list classes.
constexpr int kMailConnectorType = 91;

} // namespace

// --- TFrmOBMain -----------------------------------------------------------------------------------

TFrmOBMain::TFrmOBMain(TLNVGlobal& global, QWidget* parent) : QMainWindow(parent), m_global(global)
{
    // The theme is chosen first, so the window icon and every QIcon::fromTheme after it look in
    // it.
    UseIconTheme();
    setObjectName(kMainFormName);
    setWindowTitle(QStringLiteral("Office Beacon"));
    resize(1024, 700);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    // The current child, not the active one: a dialog over the window or another program taking
    // the focus leaves the child's menus where they are.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { MergeChildMenus(); });
    statusBar()->setObjectName(QStringLiteral("eStatus"));
    NotifyIcon = new TNotifyIcon(this);
    NotifyIcon->SetTitle(QStringLiteral("Office Beacon"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("x-office-address-book")));
    // The tray icon takes the window icon set just before.
    NotifyIcon->SetIcon(windowIcon());
    NotifyIcon->SetVisible(true);
    m_trayMenu = new QMenu(this);
    NotifyIcon->SetPopupMenu(m_trayMenu);
    // FillTrayMenu runs when the tray menu pops up, so its items follow the children open at that
    // moment.
    NotifyIcon->OnPopupMenu = [this](QMenu& menu) { FillTrayMenu(menu); };
    NotifyIcon->OnClick = [] { RestoreMainWindow(); };
    NotifyIcon->OnDblClick = [] { RestoreMainWindow(); };
    // Registered globally for the shell's windows and the tray; the destructor clears each
    // registration only while it still points at this window.
    SetMainWindow(this);
    SetGlobalNotifyIcon(NotifyIcon);
    // The spooler reports how many threads run, which ShowThreadCount puts in the status bar.
    m_spooler = std::make_unique<TSpoolThread>(this, [this](int count) { ShowThreadCount(count); });
    m_global.WriteLog(QStringLiteral("TSpoolThread.Create"));
    // Registered as the spooler holder; the destructor unregisters it and resets the spooler
    // before the rest of the window goes.
    SetSpoolHolder(m_spooler.get());
    BuildMenus();
    // The record dialogs show a group's members and rights in the administration's window, over
    // the dialog until it is closed; its changes need the administration right, as everywhere.
    SetGroupRightsWindow([this](int group, QWidget* parent) {
        // Found by ident among the cached groups; an unknown group gives a message instead of an
        // empty window.
        TQDMSysgrpItem* found = GetUserGroups(m_global).FindGroup(group);
        if (!found) {
            Ui().ShowMessage(QStringLiteral("Skupina uživatelů %1 neexistuje.").arg(group));
            return;
        }
        // A list window frees itself when it closes (ExecModal sees to it); any other is freed here.
        auto* window = new TFrmListGrpusr;
        window->SetList(&found->GetMembers());
        // Read before ExecModal, because a window that frees itself no longer exists afterwards to
        // be asked.
        const bool freesItself = window->FreesOnClose();
        ExecModal(*window, parent);
        if (!freesItself)
            delete window;
    });
}

TFrmOBMain::~TFrmOBMain()
{
    // The children are hidden as the window goes, which activates others: no menus to merge then.
    disconnect(m_mdi, nullptr, this, nullptr);
    // The running job ends before anything it may report to goes.
    if (SpoolHolder() == m_spooler.get())
        SetSpoolHolder(nullptr);
    m_spooler.reset();
    // The callback captures this window, so it is cleared before the window goes.
    SetGroupRightsWindow({});
    // Cleared only while it still points at this window, so another registration is left alone.
    if (GlobalNotifyIcon() == NotifyIcon)
        SetGlobalNotifyIcon(nullptr);
    if (MainWindow() == this)
        SetMainWindow(nullptr);
}

QAction* TFrmOBMain::Action(const QString& name) const
{
    // A name never given to AddAction gives nullptr; the callers that dereference the result pass
    // names added in BuildMenus or the subclass constructors.
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* TFrmOBMain::AddAction(const char* name, const QString& caption, QMenu* menu, std::function<void()> handler,
                               const QKeySequence& key)
{
    // The window owns the action, so it lives on even when it is in no menu.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    if (handler) {
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    } else {
        // An action without a handler, such as actSettings, is shown but disabled.
        action->setEnabled(false);
    }
    if (menu)
        menu->addAction(action);
    else
        addAction(action);
    // Keyed by object name: a second action of the same name replaces the first in the map, though
    // both stay in their menus.
    m_actions[action->objectName()] = action;
    return action;
}

namespace {

// Whether the linker resolves both classes of the type: their part is built into the program.
bool Resolves(int objectType, const TClassRef& (TKOBLinker::*first)(int), const TClassRef& (TKOBLinker::*second)(int))
{
    // Without a linker nothing resolves, so every action that depends on classes stays disabled.
    if (!CurrentLinker())
        return false;
    // The getters throw AbortError for a type they cannot resolve; their results are dropped, as
    // only whether both resolve matters.
    try {
        (Linker().*first)(objectType);
        (Linker().*second)(objectType);
        return true;
    } catch (const AbortError&) {
        return false;
    }
}

} // namespace

bool TFrmOBMain::ListWindowAvailable(int objectType)
{
    return Resolves(objectType, &TKOBLinker::GetListClass, &TKOBLinker::GetListFormClass);
}

bool TFrmOBMain::ItemWindowAvailable(int objectType)
{
    return Resolves(objectType, &TKOBLinker::GetItemClass, &TKOBLinker::GetItemFormClass);
}

QAction* TFrmOBMain::AddListAction(const char* name, const QString& caption, int objectType, const QString& baseStatement,
                                   const QKeySequence& key)
{
    // The type and the statement are captured by value, so each action keeps its own.
    QAction* action = AddAction(name, caption, nullptr, [this, objectType, baseStatement] {
        OpenFilteredList(objectType, baseStatement);
    }, key);
    // These properties let ApplyRights find the action by kind and ListStatement find the base
    // statement of a type.
    action->setProperty("objectType", objectType);
    action->setProperty("listAction", true);
    action->setProperty("baseStatement", baseStatement);
    action->setEnabled(false); // enabled after the log-in when its classes are there
    return action;
}

QAction* TFrmOBMain::AddNewRecordAction(const char* name, const QString& caption, int objectType,
                                        std::map<QString, int> presets, const QString& followUp)
{
    QAction* action = AddAction(name, caption, nullptr, [this, objectType, presets, followUp] {
        NewRecordWithPresets(objectType, presets, followUp);
    });
    action->setProperty("objectType", objectType);
    action->setProperty("itemAction", true);
    action->setEnabled(false);
    return action;
}

void TFrmOBMain::OpenFilteredList(int objectType, const QString& baseStatement)
{
    // The filter dialog offers the type's saved queries; a cancelled dialog gives no clause and
    // nothing opens.
    const std::optional<TFilterClause> clause =
        RunFilterDialog(GetSavedQueries(m_global.Lists(), objectType), objectType, this);
    if (!clause)
        return;
    // The clause comes in its parentheses: an OR in it cannot escape the type filter.
    OpenList(objectType, baseStatement + clause->where, clause->params.get());
}

void TFrmOBMain::RunSavedQuery(int objectType, TQDMgrpqryItem& query)
{
    // Each condition whose filter has value type 1 or 2 is asked for in a dialog of its own,
    // numbered [i/n]; the other conditions keep their stored value.
    try {
        TQDMparqryList& conditions = query.GetConditions();
        for (int i = 0; i < conditions.Count(); ++i) {
            auto& condition = static_cast<TQDMparqryItem&>(*conditions.GetItem(i));
            TQDMparfilItem* filter = condition.GetFilter();
            // A condition without a filter counts as value type 0 and is not asked for.
            const int valueType = filter ? RoundedIntegerOrZero(*filter, QStringLiteral("valtyp")) : 0;
            if (valueType != 1 && valueType != 2)
                continue;
            // A fresh row carries the filter's parameter name and the condition's stored value and
            // sign into the dialog, so the user edits a copy and the condition changes only on OK.
            auto row = NewSQLObject<TQDMsetqryItem>();
            row->SetModel(&m_global.GetConnection());
            row->SetObjectType(objectType);
            row->SetParameterName(DisplayTextOrEmpty(*filter, QStringLiteral("nazpar")));
            row->InitNew();
            row->BeginEdit();
            row->FieldByName(QStringLiteral("syspar"))->SetText(TextOrEmpty(*filter, QStringLiteral("syspar")));
            row->FieldByName(QStringLiteral("hodnot"))->SetAsString(TextOrEmpty(condition, QStringLiteral("hodnot")));
            row->FieldByName(QStringLiteral("znamen"))->SetText(TextOrEmpty(condition, QStringLiteral("znamen")));
            TFrmiFindParval dialog;
            dialog.LoadChoices(m_global.GetConnection());
            dialog.SetItem(row.get());
            dialog.setWindowTitle(QStringLiteral("Parametry hledání [%1/%2]").arg(i + 1).arg(conditions.Count()));
            const TModalResult result = ExecModal(dialog, this);
            dialog.SetItem(nullptr);
            // Storno at any step drops the conditions already filled in as well and opens no list:
            // with three conditions, a Storno at the second also drops the value given for the
            // first.
            if (result != TModalResult::Ok) {
                query.DropConditions();
                return;
            }
            // The condition takes the value and sign back from the row the dialog edited.
            condition.BeginEdit();
            condition.FieldByName(QStringLiteral("hodnot"))->SetAsString(TextOrEmpty(*row, QStringLiteral("hodnot")));
            condition.FieldByName(QStringLiteral("znamen"))->SetText(TextOrEmpty(*row, QStringLiteral("znamen")));
            condition.EndEdit();
        }
        QString where;
        TZelFields params;
        // The where part and its bound parameters are built from the conditions as now filled in.
        query.GetWhere(where, params);
        // The values asked for were for this run; the saved query stays as stored.
        query.DropConditions();
        OpenList(objectType, ListStatement(objectType) + where, &params);
    } catch (const AbortError& e) {
        query.DropConditions();
        Ui().ShowMessage(e.message());
    }
}

QString TFrmOBMain::ListStatement(int objectType) const
{
    // The statement of the type's list action, which keeps types that share a table apart.
    for (const auto& [name, action] : m_actions) {
        if (action->property("listAction").toBool() && action->property("objectType").toInt() == objectType)
            return action->property("baseStatement").toString();
    }
    // A type without a list action gets a statement over its list class's table, read from a
    // throwaway instance.
    std::unique_ptr<TSQLObject> probe = Linker().GetListClass(objectType).NewObject(nullptr);
    auto* list = dynamic_cast<TSQLListObject*>(probe.get());
    if (!list)
        throw std::logic_error("the list class of an object type makes no list");
    // The table name is checked as an identifier before it goes into the SQL text.
    CheckIdentifier(list->TableName());
    // The statement ends in WHERE so the where part of a saved query follows it directly.
    return QStringLiteral("SELECT * FROM %1 WHERE ").arg(list->TableName());
}

void TFrmOBMain::OpenList(int objectType, const QString& statement, const TZelFields* params)
{
    OpenListOf(Linker().GetListClass(objectType), Linker().GetListFormClass(objectType), statement, params);
}

void TFrmOBMain::OpenListOf(const TClassRef& listClass, const TClassRef& windowClass, const QString& statement,
                            const TZelFields* params)
{
    // The list is made without an owner; its lifetime is tied to the window further down.
    std::unique_ptr<TSQLObject> object = listClass.NewObject(nullptr);
    auto* list = dynamic_cast<TSQLListObject*>(object.get());
    if (!list)
        throw std::logic_error("the list class of an object type makes no list");
    list->SetModel(&Global().GetConnection());
    // The bound values are assigned before the statement is loaded; OpenFilteredList and
    // actPaymentExecute pass them this way.
    if (params)
        list->GetParamFields().Assign(*params);
    list->LoadSQL(statement);
    std::unique_ptr<TKOBWindow> window = windowClass.NewWindow(nullptr);
    auto* listWindow = dynamic_cast<TKOBListWindow*>(window.get());
    auto* form = dynamic_cast<TFrmCustom*>(window.get());
    // Both casts must succeed: the list window interface takes the list, the form is what is shown
    // in the area.
    if (!listWindow || !form)
        throw std::logic_error("the list window class of an object type makes no list window");
    listWindow->SetList(list);
    form->SetStartsMaximized(true);
    KeepWithWindow(*form, std::move(object));
    // Released only after every check has passed, so a throw above frees the window and the list
    // through their unique_ptrs.
    window.release();
    ShowChild(form);
}

void TFrmOBMain::NewRecordWithPresets(int objectType, const std::map<QString, int>& presets, const QString& followUp)
{
    std::unique_ptr<TQDMParametryItem> record = Linker().NewItemInList(objectType);
    // A preset names a column of the record or one of its parameters (the kind of a letter).
    for (const auto& [name, value] : presets) {
        // A preset name that is a field of the record sets that column; any other name is looked
        // up as a parameter, as the letter kinds are.
        if (TZelField* field = record->FieldByName(name))
            field->SetAsInteger(value);
        else
            record->ParamByName(name)->GetValueField()->SetAsInteger(value);
    }
    std::unique_ptr<TKOBWindow> window = Linker().GetItemFormClass(objectType).NewWindow(nullptr);
    auto* itemWindow = dynamic_cast<TKOBItemWindow*>(window.get());
    if (!itemWindow)
        throw std::logic_error("the record window class of an object type makes no record window");
    // Anything but OK ends here; the follow-up window opens only after OK.
    if (Linker().ShowItemForm(*record, *itemWindow) != ModalResult::Ok)
        return;
    // The window's controls are bound to the record: they go before another window takes it.
    window.reset();
    // The follow-up is a class name looked up in the registry; an empty or unknown name, or a
    // class that is not a record window, opens nothing more.
    const TClassRef* next = followUp.isEmpty() ? nullptr : TMyClasses::Instance().FindClass(followUp);
    if (!next || next->Kind != TClassKind::ItemWindow)
        return;
    std::unique_ptr<TKOBWindow> after = next->NewWindow(nullptr);
    auto* afterWindow = dynamic_cast<TKOBItemWindow*>(after.get());
    if (!afterWindow)
        throw std::logic_error("a follow-up window class makes no record window");
    // The follow-up window is given the same record the first window worked on.
    afterWindow->SetItem(record.get());
    afterWindow->ShowModal();
}

void TFrmOBMain::BuildMenus()
{
    // Every action is added under its object name; ApplyRights and the subclasses later find them
    // by those names, so the names here and there must match.
    mSystem = menuBar()->addMenu(QStringLiteral("Systém"));
    mSystem->setObjectName(QStringLiteral("mSystem"));
    // No handler, so Nastavení stays disabled.
    AddAction("actSettings", QStringLiteral("Nastavení"), mSystem);
    AddAction("actEasyNewUser", QStringLiteral("Nový uživatel"), mSystem, [this] { actEasyNewUserExecute(); });
    AddAction("actUsride", QStringLiteral("Uživatelé"), mSystem, [this] { actUsrideExecute(); });
    AddAction("actOwner", QStringLiteral("Nastavení údajů organizace"), mSystem, [this] { actOwnerExecute(); });
    AddAction("actSysgrp", QStringLiteral("Uživatelská oprávnění"), mSystem, [this] { actSysgrpExecute(); });
    // The mail connectors hold the mailboxes' logins: shown to an administrator only, where the
    // program brings their windows, and the right is asked for again when the action runs.
    QAction* pop3 = AddAction("actPop3", QStringLiteral("POP3 konektory"), mSystem, [this] {
        if (RequireAdministration())
            OpenList(kMailConnectorType, QStringLiteral("SELECT * FROM conpop WHERE 1=1"));
    });
    // Hidden and disabled until ApplyRights finds an administrator and the connector's list
    // classes.
    pop3->setEnabled(false);
    pop3->setVisible(false);
    AddAction("actValidate", QStringLiteral("Validace"), mSystem, [this] { actValidateExecute(); })->setVisible(false);
    AddAction("actChangePWD", QStringLiteral("Změna hesla..."), mSystem, [this] { actChangePWDExecute(); });
    QAction* autoLogin = AddAction("actAutoLogin", QStringLiteral("Automatické přihlášení"), mSystem,
                                   [this] { actAutoLoginExecute(); });
    // Checkable: its tick mirrors the auto-login setting, set by ApplyLogin and turned by its
    // handler.
    autoLogin->setCheckable(true);
    mSystem->addSeparator();
    AddAction("actBackup", QStringLiteral("Zálohovat..."), mSystem, [this] { actBackupExecute(); });
    AddAction("actRestore", QStringLiteral("Obnovit ze zálohy..."), mSystem, [this] { actRestoreExecute(); });
    mSystem->addSeparator();
    // A folder the desktop cannot open (none of its programs shows folders) is said, not left silent.
    const auto openFolder = [](const QString& folder) {
        if (!Ui().OpenPath(folder))
            Ui().ShowMessage(QStringLiteral("Složku %1 se nepodařilo otevřít.").arg(QDir::toNativeSeparators(folder)));
    };
    // Each folder action asks the global object for its folder when it is triggered, not when the
    // menu is built.
    AddAction("actDirUsr", QStringLiteral("Uživatelský adresář"), mSystem, [this, openFolder] { openFolder(m_global.GetUsrDir()); });
    AddAction("actDirData", QStringLiteral("Datový adresář"), mSystem, [this, openFolder] { openFolder(m_global.GetAppDir()); });
    AddAction("actDirApp", QStringLiteral("Aplikační adresář"), mSystem, [this, openFolder] { openFolder(m_global.ProgramDir()); });
    mSystem->addSeparator();
    // Konec goes through close(), so closeEvent's question and the saving of the placement apply.
    AddAction("actKonec", QStringLiteral("Konec"), mSystem, [this] { close(); });

    mModules = menuBar()->addMenu(QStringLiteral("Moduly"));
    mModules->setObjectName(QStringLiteral("mModules"));

    mCislst = menuBar()->addMenu(QStringLiteral("Číselníky"));
    mCislst->setObjectName(QStringLiteral("mCislst"));
    AddAction("actCislst", QStringLiteral("Standardní"), mCislst, [this] { OpenCodeLists(m_global); });
    AddAction("actProdukty", QStringLiteral("Aplikace"), mCislst, [this] { OpenApplications(m_global); });
    AddAction("actDefparfil", QStringLiteral("Definice parametrů filtrovaných hodnot"), mCislst,
              [this] { actDefparfilExecute(); });
    // The code-list menu is hidden until ApplyRights finds an administrator.
    mCislst->menuAction()->setVisible(false);

    Okno1 = menuBar()->addMenu(QStringLiteral("Okno"));
    Okno1->setObjectName(QStringLiteral("Okno1"));
    // The window menu is rebuilt each time it opens, so its list of children is current; the call
    // below gives it items before its first opening.
    connect(Okno1, &QMenu::aboutToShow, this, &TFrmOBMain::BuildWindowMenu);
    BuildWindowMenu();

    mHelp = menuBar()->addMenu(QStringLiteral("Nápověda"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    AddAction("actAbout", QStringLiteral("O programu"), mHelp, [this] { actAboutExecute(); });
    AddAction("actContact", QStringLiteral("Kontaktovat výrobce"), mHelp, [this] { actContactExecute(); });
}

void TFrmOBMain::MergeChildMenus()
{
    QList<QMenu*> menus;
    QMdiSubWindow* child = m_mdi->currentSubWindow();
    // A current child that is hidden, as while windows are closing, merges nothing, so the merged
    // menus are taken away.
    if (child && child->isVisible()) {
        if (auto* list = qobject_cast<TFrmCustomList*>(child->widget()))
            menus = list->MergedMenus();
    }
    // When the same menus are merged already nothing changes, so activating one child again does
    // not rebuild the menu bar.
    if (menus == MergedChildMenus())
        return;
    // A menu destroyed with its child reads as null through its QPointer and is skipped.
    for (const QPointer<QMenu>& menu : std::as_const(m_mergedMenus)) {
        if (menu)
            menuBar()->removeAction(menu->menuAction());
    }
    m_mergedMenus.clear();
    for (QMenu* menu : menus) {
        // The child's menus go in front of the window menu, in the order the child gives them.
        menuBar()->insertMenu(Okno1->menuAction(), menu);
        m_mergedMenus << menu;
    }
}

QList<QMenu*> TFrmOBMain::MergedChildMenus() const
{
    QList<QMenu*> menus;
    for (const QPointer<QMenu>& menu : m_mergedMenus) {
        // Only menus still alive are listed, so a destroyed menu does not upset the comparison
        // with a child's menus.
        if (menu)
            menus << menu.data();
    }
    return menus;
}

void TFrmOBMain::BuildWindowMenu()
{
    // Cleared first, as this runs each time the menu opens.
    Okno1->clear();
    const bool children = !m_mdi->subWindowList().isEmpty();
    const auto add = [&](const QString& caption, auto slot) {
        QAction* action = Okno1->addAction(caption, m_mdi, slot);
        // Without children every arrangement entry is shown disabled.
        action->setEnabled(children);
    };
    add(QStringLiteral("C&lose"), &QMdiArea::closeActiveSubWindow);
    add(QStringLiteral("&Minimize All"), [this] {
        for (QMdiSubWindow* child : m_mdi->subWindowList())
            child->showMinimized();
    });
    add(QStringLiteral("&Arrange"), &QMdiArea::tileSubWindows);
    add(QStringLiteral("&Cascade"), &QMdiArea::cascadeSubWindows);
    add(QStringLiteral("Tile &Horizontally"), [this] {
        const QList<QMdiSubWindow*> list = m_mdi->subWindowList();
        // Each child gets an equal share of the viewport's height: 3 children in a 600-pixel
        // viewport are 200 high, at y 0, 200 and 400.
        const int height = list.isEmpty() ? 0 : m_mdi->viewport()->height() / static_cast<int>(list.size());
        for (int i = 0; i < list.size(); ++i) {
            // Each child leaves the minimised or maximised state before its tile is set.
            list[i]->showNormal();
            list[i]->setGeometry(0, i * height, m_mdi->viewport()->width(), height);
        }
    });
    add(QStringLiteral("&Tile Vertically"), [this] {
        const QList<QMdiSubWindow*> list = m_mdi->subWindowList();
        // Likewise for widths: 4 children in a 1000-pixel viewport are 250 wide, at x 0, 250, 500
        // and 750.
        const int width = list.isEmpty() ? 0 : m_mdi->viewport()->width() / static_cast<int>(list.size());
        for (int i = 0; i < list.size(); ++i) {
            list[i]->showNormal();
            list[i]->setGeometry(i * width, 0, width, m_mdi->viewport()->height());
        }
    });
    if (children)
        Okno1->addSeparator();
    for (QMdiSubWindow* child : m_mdi->subWindowList()) {
        // One checkable entry per child, ticked for the active one; choosing it activates that
        // child.
        QAction* action = Okno1->addAction(child->windowTitle(), [this, child] { m_mdi->setActiveSubWindow(child); });
        action->setCheckable(true);
        action->setChecked(child == m_mdi->activeSubWindow());
    }
}

TStartupResult TFrmOBMain::Startup(const TStartupOptions& options)
{
    TStartupReport report;
    TStartupOptions withBackup = options;
    // A beforeUpdate the caller gave is kept; otherwise the offer of a backup runs before the
    // database is updated.
    if (!withBackup.beforeUpdate)
        withBackup.beforeUpdate = [this] { OfferBackup(); };
    const TStartupResult result = RunStartup(m_global, withBackup, report);
    // Any result but GoOn returns before the log-in is applied, leaving the window as it was
    // built.
    if (result != TStartupResult::GoOn)
        return result;
    // Whether backups are possible is taken from the report before ApplyRights reads it.
    m_backupAvailable = report.backupAvailable;
    ApplyLogin();
    return result;
}

void TFrmOBMain::TranslateWindow()
{
    // Only a mode that translates windows does this: the texts are collected under the window's
    // object name, translated from the chosen language file and put back.
    if (!TranslatesWindows(TranslateModeFromSetting(m_global.GetSetting(QStringLiteral("translate")))))
        return;
    TFormTexts texts = CollectFormTexts(*this, objectName());
    TranslateForm(m_global.GetLanguageDir() + m_global.GetSetting(QStringLiteral("translate_lng")), texts);
    ApplyFormTexts(*this, texts);
}

void TFrmOBMain::ApplyLogin()
{
    TranslateWindow();
    ReadPlacement();
    // Ticked only for a setting of exactly 1 after trimming.
    Action(QStringLiteral("actAutoLogin"))->setChecked(m_global.GetSetting(QStringLiteral("auto-login")).trimmed() == QLatin1String("1"));
    ApplyRights();
    // The caption setting's %s takes the nickname in capitals: a caption of Klient %s and the
    // nickname admin give the title Klient ADMIN.
    setWindowTitle(m_global.GetSetting(QStringLiteral("caption"))
                       .replace(QStringLiteral("%s"), m_global.GetSetting(QStringLiteral("usr-ncknam")).toUpper()));
}

void TFrmOBMain::ApplyRights()
{
    // Read once, so every administration entry follows the same answer.
    const bool admin = m_global.HasRight(kAdministrationRight);
    mCislst->menuAction()->setVisible(admin);
    Action(QStringLiteral("actValidate"))->setVisible(admin);
    for (const char* name : {"actSysgrp", "actUsride", "actEasyNewUser", "actCislst", "actProdukty"})
        Action(QString::fromLatin1(name))->setEnabled(admin);
    // Backup and restore exist only on a Firebird connection.
    for (const char* name : {"actBackup", "actRestore"})
        Action(QString::fromLatin1(name))->setEnabled(admin && m_backupAvailable);
    Action(QStringLiteral("actPop3"))->setVisible(admin);
    // The mail connectors need both the right and their list classes.
    Action(QStringLiteral("actPop3"))->setEnabled(admin && ListWindowAvailable(kMailConnectorType));
    // Nastavení údajů organizace follows whether there is an organisation record to edit, not the
    // rights.
    Action(QStringLiteral("actOwner"))->setEnabled(OwnOrganisationForDialog() != nullptr);
    // Last, each action marked with a kind is enabled by what the program holds: list and record
    // actions by their classes, the work report by its three classes.
    for (const auto& [name, action] : m_actions) {
        if (action->property("listAction").toBool())
            action->setEnabled(ListWindowAvailable(action->property("objectType").toInt()));
        else if (action->property("itemAction").toBool())
            action->setEnabled(ItemWindowAvailable(action->property("objectType").toInt()));
        else if (action->property("workReports").toBool())
            action->setEnabled(TFrmmTarvesco::WorkReportsAvailable());
    }
}

void TFrmOBMain::actValidateExecute()
{
    // The right is asked for again when the action runs, though the action is shown only to an
    // administrator.
    if (!RequireAdministration())
        return;
    if (Ui().Ask(QStringLiteral("Odstranit hodnoty parametrů, jejichž záznamy již neexistují?")) != UiAnswer::Yes)
        return;
    RunValidation(Global().GetConnection());
}

void TFrmOBMain::actEasyNewUserExecute()
{
    // Enabled only for an administrator, by ApplyRights.
    EasyNewUser(m_global, this);
}

void TFrmOBMain::actUsrideExecute()
{
    if (!RequireAdministration())
        return;
    // The window shows the cached users of the global object rather than a list of its own.
    auto* window = new TFrmlusride();
    window->SetList(&GetUsers(m_global));
    ShowChild(window);
}

void TFrmOBMain::actSysgrpExecute()
{
    if (!RequireAdministration())
        return;
    auto* window = new TFrmListSysgrp();
    // The window shows the cached user groups, the same ones the group rights callback searches.
    window->SetList(&GetUserGroups(m_global));
    ShowChild(window);
}

void TFrmOBMain::actBackupExecute()
{
    // Enabled only for an administrator on a connection where backups are available.
    TDatabaseBackup(m_global).Backup();
}

bool TFrmOBMain::CloseAllChildren()
{
    // The children are closed newest first; the result tells whether every one closed, since a
    // child that cannot store its edits stays open.
    const QList<QMdiSubWindow*> children = m_mdi->subWindowList();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->close();
    return m_mdi->subWindowList().isEmpty();
}

void TFrmOBMain::actRestoreExecute()
{
    // CloseAllChildren is handed to the restore so it can close the children and learn whether all
    // of them went.
    switch (TDatabaseBackup(m_global).Restore([this] { return CloseAllChildren(); })) {
    case TRestoreOutcome::Restart:
    case TRestoreOutcome::Restored:
    case TRestoreOutcome::Unavailable:
        // The client runs no further on this connection: the new one (or the user) starts again.
        close();
        break;
    case TRestoreOutcome::Nothing:
    // When nothing was done or the restore failed, the client stays on its connection.
    case TRestoreOutcome::Failed:
        break;
    }
}

void TFrmOBMain::OfferBackup()
{
    // No offer once the first-backup setting reads true, nor when backups are unavailable or the
    // user lacks the right.
    if (m_global.GetSetting(QStringLiteral("first-backup")).trimmed() == QLatin1String("true"))
        return;
    TDatabaseBackup backup(m_global);
    if (!backup.Available() || !m_global.HasRight(kAdministrationRight))
        return;
    if (Ui().Ask(m_global.Translate(QStringLiteral("can_make_database_backup"), QStringLiteral("Uděláme nejdříve zálohu databáze?")))
        == UiAnswer::Yes)
        backup.Backup();
}

void TFrmOBMain::actDefparfilExecute()
{
    if (!RequireAdministration())
        return;
    // The filter definitions of every type, ordered by type and name, owned by the window that
    // shows them.
    auto definitions = NewSQLObject<TQDMparfilList>();
    definitions->SetModel(&m_global.GetConnection());
    definitions->LoadSQL(QStringLiteral("SELECT * FROM parfil ORDER BY typobj, nazpar"));
    auto* form = new TFrmLParfil;
    form->SetList(definitions.get());
    KeepWithWindow(*form, std::move(definitions));
    ShowChild(form);
}

TQDMParametryItem* TFrmOBMain::OwnOrganisationForDialog() const
{
    // Nothing without a connection, without a way for the global object to give the record, or
    // without the organisation type's record classes.
    if (!m_global.Connected() || !m_global.OwnOrganisationRecord || !ItemWindowAvailable(kOrganisationType))
        return nullptr;
    // A record that is not a parameter record also gives nullptr.
    return dynamic_cast<TQDMParametryItem*>(m_global.OwnOrganisationRecord());
}

void TFrmOBMain::actOwnerExecute()
{
    TQDMParametryItem* own = OwnOrganisationForDialog();
    if (!own)
        return;
    try {
        // After OK the company setting takes the organisation's name again, so the about window
        // shows the edited name.
        if (Linker().EditRecord(*own, nullptr, true) == ModalResult::Ok && m_global.OwnOrganisationName)
            m_global.SetSetting(QStringLiteral("company"), m_global.OwnOrganisationName());
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
    }
}

void TFrmOBMain::FirstRun()
{
    // Offered only when the organisation record can be edited and its name is blank, including one
    // of spaces only.
    if (!OwnOrganisationForDialog() || !m_global.OwnOrganisationName || !m_global.OwnOrganisationName().trimmed().isEmpty())
        return;
    Ui().ShowMessage(m_global.Translate(QStringLiteral("first_run"),
                                        QStringLiteral("Jedná se o první spuštění programu.\r\nNastavte údaje o Vaší firmě.")));
    actOwnerExecute();
}

void TFrmOBMain::actChangePWDExecute()
{
    TFrmChangePassword dialog(m_global, this);
    // The message comes only when the dialog was accepted.
    if (dialog.exec() == QDialog::Accepted)
        Ui().ShowMessage(QStringLiteral("Heslo bylo změněno."));
}

void TFrmOBMain::actAutoLoginExecute()
{
    QAction* action = Action(QStringLiteral("actAutoLogin"));
    // The setting is turned from what it holds now, not from the tick, and the tick follows it.
    const bool on = m_global.GetSetting(QStringLiteral("auto-login")).trimmed() == QLatin1String("1");
    m_global.SetSetting(QStringLiteral("auto-login"), on ? QStringLiteral("0") : QStringLiteral("1"));
    action->setChecked(!on);
    // The automatic log-in needs the password kept for it; it is kept only when the user chose it.
    if (!on && m_global.GetSetting(QStringLiteral("usr-passwd")).isEmpty())
        Ui().ShowMessage(QStringLiteral("Automatické přihlášení začne platit, až se příště přihlásíte se zaškrtnutým "
                                        "„pamatovat heslo“."));
}

void TFrmOBMain::actAboutExecute()
{
    // A new about window on each call, freed when it closes.
    auto* about = new TFrmiabout();
    about->SetItem(&m_global);
    ShowChild(about);
}

void TFrmOBMain::actContactExecute()
{
    // The web_contacts text comes through Translate, passed the server's contacts page.
    const QString address = m_global.Translate(QStringLiteral("web_contacts"), WebServerPage(&m_global, QStringLiteral("/kontakty")));
    if (!Ui().OpenUrl(address))
        Ui().ShowMessage(QStringLiteral("Adresu nelze otevřít: ") + address);
}

void TFrmOBMain::ShowChild(TFrmCustom* form)
{
    // A child takes the main window's icon.
    form->setWindowIcon(windowIcon());
    // The main window opened it and nothing else keeps it: it goes when it is closed. A closed
    // child that stayed hidden would stay in the area too, where it kept the program from ending.
    ShowInMdi(*m_mdi, form)->setAttribute(Qt::WA_DeleteOnClose);
}

void TFrmOBMain::FillTrayMenu(QMenu& menu)
{
    const QList<QMdiSubWindow*> children = m_mdi->subWindowList();
    // Newest child first, each adding its own tray items, then a separator and the two fixed
    // entries.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* form = qobject_cast<TFrmCustom*>((*it)->widget()))
            form->AddTrayMenuItems(menu);
    }
    menu.addSeparator();
    QAction* restore = menu.addAction(m_global.Translate(QStringLiteral("show_application"), QStringLiteral("Zobrazit aplikaci")),
                                      [] { RestoreMainWindow(); });
    restore->setObjectName(QStringLiteral("miNotifyRestore"));
    QAction* quit = menu.addAction(m_global.Translate(QStringLiteral("close_application"), QStringLiteral("Ukončit aplikaci")),
                                   [this] { close(); });
    quit->setObjectName(QStringLiteral("miNotifyClose"));
}

void TFrmOBMain::ShowThreadCount(int count)
{
    // One is subtracted from the count: 3 shows Running threads: 2, and a count under 2 clears the
    // bar.
    if (count < 2)
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(QStringLiteral("Running threads: %1").arg(count - 1));
}

void TFrmOBMain::ReadPlacement()
{
    try {
        // Any standard exception while reading is only logged, and the window keeps the size it
        // was built with.
        const IniFile ini(m_global.GetIniFileName());
        // The current geometry is the default when nothing is stored.
        const TFormPlacement placement = ReadFormPlacement(ini, objectName(), geometry());
        if (placement.stored)
            setGeometry(placement.geometry);
        if (placement.maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const std::exception& e) {
        m_global.WriteLog(QStringLiteral("Placement not read: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmOBMain::WritePlacement()
{
    try {
        IniFile ini(m_global.GetIniFileName());
        TFormPlacement placement;
        placement.maximized = isMaximized();
        // A maximised window stores its normal geometry, so the next start has a size to return
        // to.
        placement.geometry = placement.maximized ? normalGeometry() : geometry();
        WriteFormPlacement(ini, objectName(), placement);
    } catch (const std::exception& e) {
        m_global.WriteLog(QStringLiteral("Placement not written: ") + QString::fromUtf8(e.what()));
    }
}

void TFrmOBMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show goes on; later shows, such as from the tray, return here.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // In a mode that stores texts, the window's texts are written to the language folder.
    if (StoresTexts(TranslateModeFromSetting(m_global.GetSetting(QStringLiteral("translate"))))) {
        try {
            StoreFormTexts(m_global.GetLanguageDir(), CollectFormTexts(*this, objectName()));
        } catch (const std::exception& e) {
            m_global.WriteLog(QStringLiteral("Texts of the main window not written: ") + QString::fromUtf8(e.what()));
        }
    }
    // After the first show, as a message posted to itself.
    QTimer::singleShot(0, this, [this] {
        // FirstRun comes before AfterShow, so the organisation's details are asked for before the
        // tool bar and the calendar appear.
        FirstRun();
        AfterShow();
    });
}

void TFrmOBMain::closeEvent(QCloseEvent* event)
{
    // The placement is written first, even when the user then keeps the program open.
    WritePlacement();
    if (!m_mdi->subWindowList().isEmpty()) {
        if (Ui().Ask(m_global.Translate(QStringLiteral("can_close_open_windows"),
                                        QStringLiteral("Jsou ještě otevřena okna. Přejete si i tak ukončit program?")))
            != UiAnswer::Yes) {
            event->ignore();
            return;
        }
        // A child that refused to close (its edits could not be stored) keeps the program open.
        if (!CloseAllChildren()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    // The main window is the program: it ends with it, whatever other top-level window is shown.
    Ui().RequestTerminate();
}

void TFrmOBMain::EndOnRequest()
{
    // A modal dialog is rejected or closed and the request tried again 20 ms later; after 100
    // tries, about two seconds, the program ends anyway.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // What opened the dialog goes on when it returns and may ask again: once it has, again.
        if (++m_endingTries < 100) {
            QTimer::singleShot(20, this, [this] { EndOnRequest(); });
            return;
        }
    }
    m_global.WriteLog(QStringLiteral("Ending on request"));
    WritePlacement();
    // The result is not checked: termination is requested whether or not every child closed.
    CloseAllChildren();
    Ui().RequestTerminate();
}

// --- TFrmmOrganizace -------------------------------------------------------------------------------

TFrmmOrganizace::TFrmmOrganizace(TLNVGlobal& global, QWidget* parent) : TFrmOBMain(global, parent)
{
    // Each base statement ends in WHERE or AND so a filter's clause follows it directly.
    AddListAction("actEviorg", QStringLiteral("Organizace"), 70, QStringLiteral("SELECT * FROM eviorg WHERE "), Qt::Key_F6);
    AddListAction("actPosta", QStringLiteral("Korespondence"), 90, QStringLiteral("SELECT * FROM evipos WHERE "), Qt::Key_F4);
    // The four new-correspondence actions on type 90 differ only in the values given to priode,
    // drupos and stitek.
    AddNewRecordAction("actEviposRecLetter", QStringLiteral("Nová přijatá písemná korespondence"), 90,
                       {{QStringLiteral("priode"), 1}, {QStringLiteral("drupos"), 1}, {QStringLiteral("stitek"), 0}});
    AddNewRecordAction("actEviposSendLetter", QStringLiteral("Nová odeslaná písemná korespondence"), 90,
                       {{QStringLiteral("priode"), 2}, {QStringLiteral("drupos"), 1}, {QStringLiteral("stitek"), 8}});
    AddNewRecordAction("actEviposRecEmail", QStringLiteral("Nový přijatý eMail"), 90,
                       {{QStringLiteral("priode"), 1}, {QStringLiteral("drupos"), 3}, {QStringLiteral("stitek"), 0}});
    AddNewRecordAction("actEviposSendEmail", QStringLiteral("Nový email k odeslání"), 90,
                       {{QStringLiteral("priode"), 3}, {QStringLiteral("drupos"), 3}, {QStringLiteral("stitek"), 7}});
    // The pop-up menu shares its QAction objects with the Moduly menu, so the enabled state
    // ApplyRights sets shows in both.
    ppEvipos = new QMenu(this);
    ppEvipos->addAction(Action(QStringLiteral("actEviposRecLetter")));
    ppEvipos->addAction(Action(QStringLiteral("actEviposSendLetter")));
    ppEvipos->addSeparator();
    ppEvipos->addAction(Action(QStringLiteral("actEviposRecEmail")));
    ppEvipos->addAction(Action(QStringLiteral("actEviposSendEmail")));
    ppEvipos->addSeparator();
    ppEvipos->addAction(Action(QStringLiteral("actPosta")));

    mModules->addAction(Action(QStringLiteral("actEviorg")));
    mModules->addAction(Action(QStringLiteral("actPosta")));
    QMenu* newLetters = mModules->addMenu(QStringLiteral("Nová korespondence"));
    newLetters->setObjectName(QStringLiteral("mNewLetters"));
    for (const char* name : {"actEviposRecLetter", "actEviposSendLetter", "actEviposRecEmail", "actEviposSendEmail"})
        newLetters->addAction(Action(QString::fromLatin1(name)));
}

// --- TFrmmTarvesco ---------------------------------------------------------------------------------

TFrmmTarvesco::TFrmmTarvesco(TLNVGlobal& global, QWidget* parent) : TFrmmOrganizace(global, parent)
{
    // Three list actions read evizak, told apart by typobj 4, 110 and 220 in their statements.
    AddListAction("actEvizak", QStringLiteral("Zakázky"), 4, QStringLiteral("SELECT * FROM evizak WHERE typobj=4 AND "),
                  Qt::Key_F5);
    AddNewRecordAction("actAddEvizak", QStringLiteral("Nová zakázka"), 4, {});
    AddListAction("actPenden", QStringLiteral("Peněžní deník"), 40, QStringLiteral("SELECT * FROM penden WHERE "));
    AddListAction("actEvifak", QStringLiteral("Fakturace"), 50, QStringLiteral("SELECT * FROM evifak WHERE "));
    // A new issued invoice, once stored, goes on to what comes after it (print, PDF, e-mail,
    // payment) in the invoices' window "Pokračování na faktuře".
    AddNewRecordAction("actEvifakAdd", QStringLiteral("Nová vydaná faktura"), 50, {}, QStringLiteral("TFrmIDoEvifak"));
    AddNewRecordAction("actEvifakAddRec", QStringLiteral("Nová přijatá faktura"), 50, {{QStringLiteral("drufak"), 1}});
    // Marked workReports, so ApplyRights enables it only when the three work-report classes exist.
    AddAction("actPayment", QStringLiteral("Výkaz práce"), nullptr, [this] { actPaymentExecute(); })
        ->setProperty("workReports", true);
    AddListAction("actDHIM", QStringLiteral("DHIM"), 100, QStringLiteral("SELECT * FROM evihim WHERE "));
    AddListAction("actZakfin", QStringLiteral("Zakázky dl."), 110, QStringLiteral("SELECT * FROM evizak WHERE typobj=110 AND "));
    AddListAction("actMontaze", QStringLiteral("Montáže"), 220, QStringLiteral("SELECT * FROM evizak WHERE typobj=220 AND "));
    // The organisation structure: its tree window over the root, whose children are the nodes
    // under no parent; enabled when the program has the tree's classes.
    QAction* employees = AddAction("actEmploye", QStringLiteral("Zaměstnanci"), nullptr, [this] {
        OpenList(200, QStringLiteral("SELECT * FROM evitre WHERE evitre=0"));
    });
    // Marked as a list action of type 200, so ApplyRights enables it by that type's list classes.
    employees->setProperty("objectType", 200);
    employees->setProperty("listAction", true);
    // The calendar's windows are a part of the program of their own: enabled when it is built in.
    AddAction("actCalendars", QStringLiteral("Kalendář"), nullptr, [this] { OpenCalendar(); }, QKeySequence(Qt::CTRL | Qt::Key_H))
        ->setEnabled(TMyClasses::Instance().FindClass(QStringLiteral("TFrmCalendar")) != nullptr);
    AddListAction("actEvical", QStringLiteral("Záznamy kalendářů"), 1010, QStringLiteral("SELECT * FROM calitm WHERE "),
                  QKeySequence(Qt::CTRL | Qt::Key_G));
    ppEvifak = new QMenu(this);
    ppEvifak->addAction(Action(QStringLiteral("actEvifakAdd")));
    ppEvifak->addAction(Action(QStringLiteral("actEvifakAddRec")));
    pmEvizak = new QMenu(this);
    pmEvizak->addAction(Action(QStringLiteral("actAddEvizak")));

    // Each group of actions goes into Moduly after a separator.
    const auto addToModules = [this](std::initializer_list<const char*> names) {
        mModules->addSeparator();
        for (const char* name : names)
            mModules->addAction(Action(QString::fromLatin1(name)));
    };
    addToModules({"actEvifak", "actEvifakAdd", "actEvifakAddRec", "actPenden"});
    addToModules({"actEvizak", "actAddEvizak", "actZakfin", "actMontaze", "actPayment", "actDHIM", "actEmploye"});
    addToModules({"actCalendars", "actEvical"});
}

bool TFrmmTarvesco::WorkReportsAvailable()
{
    const TMyClasses& classes = TMyClasses::Instance();
    // All three classes are needed: the filter window, the list and the list window.
    return classes.FindClass(QStringLiteral("TFrmChoseUsride")) && classes.FindClass(QStringLiteral("TQDMPaymenList"))
           && classes.FindClass(QStringLiteral("TFrmlpaymen"));
}

void TFrmmTarvesco::actPaymentExecute()
{
    if (!WorkReportsAvailable())
        return;
    try {
        const TMyClasses& classes = TMyClasses::Instance();
        std::unique_ptr<TKOBWindow> filter = classes.GetClass(QStringLiteral("TFrmChoseUsride")).NewWindow(nullptr);
        auto* filterWindow = dynamic_cast<TKOBItemWindow*>(filter.get());
        if (!filterWindow)
            throw std::logic_error("the work-report filter is no record window");
        TLNVGlobal& global = Global();
        global.BeginEdit();
        filterWindow->SetItem(&global);
        // The window ends the edit: OK keeps the values (and the settings keep them for the next
        // time), Storno puts them back.
        if (filterWindow->ShowModal() != ModalResult::Ok)
            return;
        const auto date = [&](const char* name) {
            const TZelField* field = global.FieldByName(QLatin1String(name));
            // An empty or missing date field means today, so with no dates set the list covers
            // just today.
            return FormatSettings::ToQDate(field && !field->IsEmpty() ? field->GetAsDate() : FormatSettings::Today());
        };
        bool isNumber = false;
        // prnusr is read as a number; an empty or non-numeric value or 0 means every worker and
        // adds no condition.
        const int worker = TextOrEmpty(global, QStringLiteral("prnusr")).toInt(&isNumber);
        // Every value bound; the reports that end during the last day count too.
        QString statement = QStringLiteral("SELECT * FROM paymen WHERE ");
        TZelFields params;
        if (isNumber && worker > 0) {
            params.AddField(QStringLiteral("worker"), zft_integer)->SetAsInteger(worker);
            statement += QStringLiteral("ident IN (SELECT paymen FROM payusr WHERE usride=:worker) AND ");
        }
        params.AddField(QStringLiteral("dayfrom"), zft_datetime)->SetAsDateTime(FormatSettings::FromQDate(date("prn_od")));
        // The upper bound is the day after prn_do and excluded: prn_do of day D bounds platdo
        // below midnight of D+1, so any time on D counts.
        params.AddField(QStringLiteral("dayafter"), zft_datetime)
            ->SetAsDateTime(FormatSettings::FromQDate(date("prn_do").addDays(1)));
        statement += QStringLiteral("platdo>=:dayfrom AND platdo<:dayafter ORDER BY platod, ident");
        OpenListOf(classes.GetClass(QStringLiteral("TQDMPaymenList")), classes.GetClass(QStringLiteral("TFrmlpaymen")),
                   statement, &params);
    } catch (const AbortError& e) {
        // A refusal from the filter or list classes shows its message.
        Ui().ShowMessage(e.message());
    }
}

void TFrmmTarvesco::AfterShow()
{
    // The start-up opened the connection; a window shown without one (a scene) keeps what it has.
    if (!Global().Connected())
        return;
    // The buttons are loaded from the connection now, after the log-in.
    BuildModuleToolBar(LoadModuleButtons(Global().GetConnection()));
    OpenCalendar();
}

void TFrmmTarvesco::BuildModuleToolBar(const std::vector<TModuleButton>& buttons)
{
    // Kept as a member; without any button no tool bar is added.
    m_buttons = buttons;
    if (m_buttons.empty())
        return;
    tBarMenu = addToolBar(QStringLiteral("Moduly"));
    tBarMenu->setObjectName(QStringLiteral("tBarMenu"));
    tBarMenu->setIconSize(QSize(48, 48));
    tBarMenu->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tBarMenu->setMovable(false);
    // The saved queries of every drop-down button (ident and name by object type), from the saved
    // queries the run keeps, which the filter dialog shares.
    QHash<int, std::vector<std::pair<int, QString>>> queryNames;
    // The saved queries are read only when some button drops down and the connection is open.
    const bool dropDowns = std::any_of(m_buttons.begin(), m_buttons.end(), [](const TModuleButton& module) {
        return module.dropDown;
    });
    if (dropDowns && Global().Connected()) {
        TQDMgrpqryList& queries = GetSavedQueries(Global().Lists(), 0);
        for (int i = 0; i < queries.Count(); ++i) {
            const TQDMgrpqryItem& query = *queries.GetQuery(i);
            // The queries are grouped by their own typobj, so each drop-down lists only its type's
            // queries.
            queryNames[RoundedIntegerOrZero(query, QStringLiteral("typobj"))].emplace_back(
                query.Ident(), DisplayTextOrEmpty(query, QStringLiteral("nazqry")));
        }
    }
    for (const TModuleButton& module : m_buttons) {
        auto* button = new QToolButton(tBarMenu);
        button->setObjectName(QStringLiteral("mButton%1").arg(module.objectType));
        button->setProperty("objectType", module.objectType);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(48, 48));
        button->setMinimumSize(76, 71);
        // A button with an action name takes that action's handler and enabled state; the caption
        // and picture of the module row are set after, so they replace the action's.
        QAction* action = module.action.isEmpty() ? nullptr : Action(module.action);
        if (action) {
            button->setDefaultAction(action);
        }
        button->setText(module.caption);
        button->setIcon(ModuleIcon(module.image));
        if (module.dropDown) {
            auto* menu = new QMenu(button);
            // Invoice buttons list the two new-invoice actions first.
            if (module.invoiceActions) {
                menu->addAction(Action(QStringLiteral("actEvifakAdd")));
                menu->addAction(Action(QStringLiteral("actEvifakAddRec")));
                menu->addSeparator();
            }
            menu->addSeparator();
            for (const auto& [ident, name] : queryNames.value(module.objectType)) {
                QAction* item = menu->addAction(name);
                const int type = module.objectType;
                // A saved query opens the list window of its type, which comes with its module.
                item->setEnabled(ListWindowAvailable(type));
                // The query is looked up again by ident when it is chosen, so a list reloaded
                // since the tool bar was built still works, and a query gone since does nothing.
                connect(item, &QAction::triggered, this, [this, type, ident = ident] {
                    TQDMgrpqryList& queries = GetSavedQueries(Global().Lists(), type);
                    if (auto* query = dynamic_cast<TQDMgrpqryItem*>(queries.FindById(ident)))
                        RunSavedQuery(type, *query);
                });
            }
            // A menu of separators only shows nothing, and its arrow would stay drawn pressed: a
            // button gets its arrow when the menu has something to choose.
            const QList<QAction*> items = menu->actions();
            if (std::any_of(items.begin(), items.end(), [](const QAction* item) { return !item->isSeparator(); })) {
                button->setMenu(menu);
                button->setPopupMode(QToolButton::MenuButtonPopup);
            } else {
                delete menu;
            }
        }
        tBarMenu->addWidget(button);
    }
}

void TFrmmTarvesco::OpenCalendar()
{
    // The calendar window is a part of the program of its own; without it nothing opens.
    const TClassRef* calendarClass = TMyClasses::Instance().FindClass(QStringLiteral("TFrmCalendar"));
    // Nothing also without a window factory for the class or without a connection.
    if (!calendarClass || !calendarClass->NewWindow || !Global().Connected())
        return;
    // One calendar window: an open one comes to the front. A window just closed may still wait
    // for its deletion outside the area; it does not count.
    for (TFrmCustom* form : findChildren<TFrmCustom*>()) {
        // Only a form named FrmCalendar that is hosted counts.
        if (form->FormName() != QStringLiteral("FrmCalendar") || !form->HostWindow())
            continue;
        // A host that is not an MDI sub-window still counts as open and stops a second window,
        // without being brought to the front.
        if (auto* child = qobject_cast<QMdiSubWindow*>(form->HostWindow())) {
            if (!child->mdiArea() || !child->mdiArea()->subWindowList().contains(child))
                continue;
            child->mdiArea()->setActiveSubWindow(child);
        }
        return;
    }
    // The calendars the user may read; the window keeps them.
    std::unique_ptr<TSQLObject> object = TMyClasses::Instance().GetClass(QStringLiteral("TKobEvicalList")).NewObject(nullptr);
    auto* calendars = dynamic_cast<TSQLListObject*>(object.get());
    // A class that makes no list or no list window opens nothing, quietly, where OpenListOf
    // throws.
    if (!calendars)
        return;
    calendars->SetModel(&Global().GetConnection());
    calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    std::unique_ptr<TKOBWindow> window = calendarClass->NewWindow(nullptr);
    auto* listWindow = dynamic_cast<TKOBListWindow*>(window.get());
    auto* form = dynamic_cast<TFrmCustom*>(window.get());
    if (!listWindow || !form)
        return;
    listWindow->SetList(calendars);
    form->SetStartsMaximized(true);
    KeepWithWindow(*form, std::move(object));
    // Released only once the window has its list and the list is tied to the window.
    window.release();
    ShowChild(form);
}

} // namespace beacon
