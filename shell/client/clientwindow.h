#pragma once
// The client's MDI main window in its three levels: TFrmOBMain, the generic shell with the
// start-up, the system menu, the window menu, the status bar and the tray icon; TFrmmOrganizace
// with the organisation and correspondence actions; TFrmmTarvesco with the actions of the other
// modules, the module tool bar from `appcfg` and the calendar window. The program makes only
// TFrmmTarvesco.
//
// Module actions open their windows through the object linker: an action whose record or window
// classes are not registered (their part of the program is not built into it) stays disabled.
// Administration actions check the administration right again when they run.
#include "shell/client/moduletoolbar.h"
#include "shell/client/startup.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMdiArea;
class QMenu;
class QToolBar;
class QCloseEvent;
class QShowEvent;

namespace beacon {

struct TClassRef;

class TFrmCustom;
class TNotifyIcon;
class TSpoolThread;
class TQDMgrpqryItem;
class TQDMParametryItem;
class TZelFields;

class TFrmOBMain : public QMainWindow
{
    Q_OBJECT
public:
    // The window with the global object it runs on (created and read by main).
    explicit TFrmOBMain(TLNVGlobal& global, QWidget* parent = nullptr);
    ~TFrmOBMain() override;

    // The start-up from the wait for the database to the caption (steps the window does itself:
    // back-up actions, placement, the auto-login tick, the rights, the caption).
    TStartupResult Startup(const TStartupOptions& options);
    // Placement, rights and caption for a user logged in by other means (scenes).
    void ApplyLogin();

    // Runs once after the first show: nothing here.
    virtual void AfterShow() {}
    // The tray menu: the windows' own entries (last child first), a separator, show and close.
    virtual void FillTrayMenu(QMenu& menu);
    void ShowThreadCount(int count);

    // Opens a form as an MDI child (maximised when it says so).
    void ShowChild(TFrmCustom* form);
    QMdiArea* MdiArea() const { return m_mdi; }
    // The menus of the current MDI child that stand in the menu bar now (before "Okno").
    QList<QMenu*> MergedChildMenus() const;
    TLNVGlobal& Global() const { return m_global; }
    // The named action, or nullptr.
    QAction* Action(const QString& name) const;

    // --- actions of the system and help menus --------------------------------------------------
    void actValidateExecute();
    void actEasyNewUserExecute();
    void actUsrideExecute();
    void actSysgrpExecute();
    // "Zálohovat..." and "Obnovit ze zálohy..." (a good restore closes the window: the client
    // starts again).
    void actBackupExecute();
    void actRestoreExecute();
    // Asks before the first update whether to back the database up first (once per settings file).
    void OfferBackup();
    // Closes the MDI children from the last; false when one refused.
    bool CloseAllChildren();
    // The program is asked to end from outside (SIGTERM, the session ending): open dialogs are
    // answered as a user who cancels, the children closed without asking (a child that refuses
    // goes with the window) and the program ends as after "Konec", settings written.
    void EndOnRequest();
    // The list of filter definitions, for administrators.
    void actDefparfilExecute();
    // "Nastavení údajů organizace": the own organisation in the record dialog of its object type,
    // saved on OK, and the setting "company" := its name. Enabled once the program has that dialog
    // and the database the record.
    void actOwnerExecute();
    void actChangePWDExecute();
    void actAutoLoginExecute();
    void actAboutExecute();
    void actContactExecute();

    QMenu* mSystem;
    // The modules' actions, which the module tool bar reaches too (the tool bar is what the
    // database configures; the menu is there whatever it holds).
    QMenu* mModules;
    QMenu* mCislst;
    QMenu* Okno1;
    QMenu* mHelp;
    QToolBar* tBarMenu = nullptr;
    TNotifyIcon* NotifyIcon;

protected:
    // An action with its menu; disabled until a handler is given.
    QAction* AddAction(const char* name, const QString& caption, QMenu* menu, std::function<void()> handler = {},
                       const QKeySequence& key = {});
    // A module action whose list opens through the linker with the statement prefix (filtered).
    QAction* AddListAction(const char* name, const QString& caption, int objectType, const QString& baseStatement,
                           const QKeySequence& key = {});
    // A module action that makes a new record with preset integer parameters. A follow-up names
    // the registered record window that gets the record once it is stored (nothing when the
    // program has no such window).
    QAction* AddNewRecordAction(const char* name, const QString& caption, int objectType,
                                std::map<QString, int> presets, const QString& followUp = {});
    // Whether the linker knows the list and list window of the type.
    static bool ListWindowAvailable(int objectType);
    static bool ItemWindowAvailable(int objectType);
    // The filter dialog over the saved queries of the type; on OK the list of the base statement
    // and the clause (in parentheses, so the statement's own conditions and the read rights
    // ANDed to it hold whatever the clause says).
    void OpenFilteredList(int objectType, const QString& baseStatement);
    // A saved query of a tool button's menu: the search dialog for each condition whose filter
    // definition asks for a value, then the list of the query's type with its clause.
    void RunSavedQuery(int objectType, TQDMgrpqryItem& query);
    void OpenList(int objectType, const QString& statement, const TZelFields* params = nullptr);
    // The same with the list and window classes given.
    void OpenListOf(const TClassRef& listClass, const TClassRef& windowClass, const QString& statement,
                    const TZelFields* params = nullptr);
    // "SELECT * FROM <table> WHERE " with the conditions of the type's list (its list action's
    // statement, else the table of the type's list class).
    QString ListStatement(int objectType) const;
    void NewRecordWithPresets(int objectType, const std::map<QString, int>& presets, const QString& followUp = {});

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildWindowMenu();
    // The current child's own menus join the menu bar before "Okno" and the previous child's
    // leave it, as in desktop MDI programs: a list window's "Položky" is reachable by mouse while
    // the window is the one being worked in.
    void MergeChildMenus();
    void ApplyRights();
    // The own organisation when its record dialog is part of the program, else nullptr.
    TQDMParametryItem* OwnOrganisationForDialog() const;
    // The first show of a firm without a name: the message and the organisation's dialog.
    void FirstRun();
    void TranslateWindow();
    void ReadPlacement();
    void WritePlacement();

    TLNVGlobal& m_global;
    // The spool holder of the process while the window lives (its jobs report to the status bar).
    std::unique_ptr<TSpoolThread> m_spooler;
    QMdiArea* m_mdi;
    QMenu* m_trayMenu;
    std::map<QString, QAction*> m_actions;
    QList<QPointer<QMenu>> m_mergedMenus;
    bool m_shownOnce = false;
    // Dialogs cancelled so far while ending on request (a cancelled dialog may open another).
    int m_endingTries = 0;
    bool m_backupAvailable = false;
};

class TFrmmOrganizace : public TFrmOBMain
{
    Q_OBJECT
public:
    explicit TFrmmOrganizace(TLNVGlobal& global, QWidget* parent = nullptr);
    QMenu* ppEvipos;
};

class TFrmmTarvesco : public TFrmmOrganizace
{
    Q_OBJECT
public:
    explicit TFrmmTarvesco(TLNVGlobal& global, QWidget* parent = nullptr);
    // The module tool bar from the database, then the calendar window.
    void AfterShow() override;
    void OpenCalendar();
    // "Výkaz práce": the worker and days filter (on the global object), then the reports of that
    // worker that end in those days in their list window. Both windows and the list come with the
    // work-report module; without it the action stays disabled.
    void actPaymentExecute();
    static bool WorkReportsAvailable();
    // The buttons the tool bar was built from.
    const std::vector<TModuleButton>& ModuleButtons() const { return m_buttons; }

    // The tool bar of these buttons (none for none); saved queries are read when connected.
    void BuildModuleToolBar(const std::vector<TModuleButton>& buttons);

    QMenu* ppEvifak;
    QMenu* pmEvizak;

private:
    std::vector<TModuleButton> m_buttons;
};

} // namespace beacon
