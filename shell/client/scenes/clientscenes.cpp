// The scenes of the client: the main window of an administrator with the demo's module tool bar and
// the about window open in the MDI area, its "Systém" menu open, the main window with the user
// groups' list window whose "Položky" stands in the menu bar, open, the login dialog (an existing
// user, and the first user of an empty database) and the password change. The windows run on a
// global object of a scratch installation; nothing here opens a database.
#include "shell/scenes/scenes.h"

#include "global/clientglobal.h"
#include "records/recordbase.h"
#include "shell/admin/useradmin.h"
#include "shell/client/aboutwindow.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/client/moduletoolbar.h"
#include "shell/client/passwordchange.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

namespace beacon {

namespace {

// The global object the scenes share: a scratch installation with everything in its program
// folder, an administrator logged in, the demo organisation as the firm.
TLNVGlobal& SceneGlobal()
{
    static QTemporaryDir folder;
    static std::unique_ptr<TLNVGlobal> global = [] {
        const QString program = folder.path() + QStringLiteral("/Office Beacon/");
        QDir().mkpath(program);
        QFile ini(program + QStringLiteral("global.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[CLIENT]\nUserIniFileDirectory=0\n");
        ini.close();
        auto made = NewSQLObject<TLNVGlobal>();
        made->SetProgramDir(program);
        made->SetArguments({QStringLiteral("beacon.ini")});
        made->InitNew();
        made->SetBuildNumber(2);
        made->SetSetting(QStringLiteral("connection-string"), program + QStringLiteral("demo.fdb"));
        made->SetSetting(QStringLiteral("usr-ncknam"), QStringLiteral("admin"));
        made->SetSetting(QStringLiteral("company"), QStringLiteral("Beacon Demo s.r.o."));
        made->SetCurrentUser(3, QStringLiteral("admin"), 24);
        return made;
    }();
    return *global;
}

// The module buttons of the demo database.
std::vector<TModuleButton> DemoButtons()
{
    return {ModuleButtonOf(QStringLiteral("Organizace"), QStringLiteral("70")),
            ModuleButtonOf(QStringLiteral("Korespondence"), QStringLiteral("90")),
            ModuleButtonOf(QStringLiteral("Kalendář"), QStringLiteral("1000"))};
}

std::unique_ptr<TFrmmTarvesco> MainWindow()
{
    TLNVGlobal& global = SceneGlobal();
    AppContextScope context(&global);
    auto window = std::make_unique<TFrmmTarvesco>(global);
    window->ApplyLogin();
    window->BuildModuleToolBar(DemoButtons());
    window->resize(1100, 720);
    return window;
}

std::unique_ptr<QWidget> MainWindowWithAbout()
{
    std::unique_ptr<TFrmmTarvesco> window = MainWindow();
    AppContextScope context(&SceneGlobal());
    window->actAboutExecute();
    return window;
}

// The user groups as the list window shows them (idents of four digits).
std::unique_ptr<TSQLListObject> GroupList()
{
    auto list = std::make_unique<TSQLListObject>();
    const std::pair<int, const char*> groups[] = {{1000, "Správci"}, {1010, "Obchod a fakturace"}, {1011, "Servis a montáže"},
                                                  {1020, "Účetní oddělení"}, {1030, "Vedení společnosti"}};
    for (const auto& [ident, name] : groups) {
        auto item = std::make_unique<TSQLItemObject>();
        item->GetFields().AddField(QStringLiteral("cisval"), zft_integer, QString::number(ident));
        item->GetFields().AddField(QStringLiteral("ciscap"), zft_string, QString::fromUtf8(name));
        list->AdoptItem(std::move(item));
    }
    return list;
}

// The main window with the groups' list window current: its "Položky" stands in the menu bar before
// "Okno" and is drawn open under its title (a pop-up is a window of its own, which the picture of
// the main window would not hold).
std::unique_ptr<QWidget> MainWindowWithListMenu()
{
    std::unique_ptr<TFrmmTarvesco> window = MainWindow();
    AppContextScope context(&SceneGlobal());
    auto* groups = new TFrmListSysgrp;
    TSQLListObject* list = GroupList().release();
    QObject::connect(groups, &QObject::destroyed, [list] { delete list; });
    groups->SetList(list);
    window->ShowChild(groups);
    groups->GrdMain->SetActiveRow(2);
    auto* opened = new QLabel(window.get());
    opened->hide();
    QTimer::singleShot(0, opened, [main = window.get(), groups, opened] {
        QMenu* menu = groups->mPolozky;
        QMenuBar* bar = main->menuBar();
        const QRect title = bar->actionGeometry(menu->menuAction());
        menu->resize(menu->sizeHint());
        menu->setActiveAction(groups->actAll);
        opened->setPixmap(menu->grab());
        opened->resize(menu->size());
        opened->move(bar->mapTo(main, title.bottomLeft()));
        opened->show();
        opened->raise();
    });
    return window;
}

std::unique_ptr<QWidget> SystemMenu()
{
    std::unique_ptr<TFrmmTarvesco> window = MainWindow();
    auto menu = std::make_unique<QMenu>();
    menu->addActions(window->mSystem->actions());
    // The actions belong to the window, which lives as long as the menu.
    QObject::connect(menu.get(), &QObject::destroyed, [kept = window.release()] { delete kept; });
    return menu;
}

std::unique_ptr<QWidget> LoginDialog(bool firstUser)
{
    AppContextScope context(&SceneGlobal());
    auto dialog = std::make_unique<TFrmLogin>();
    dialog->SetItem(&SceneGlobal());
    if (firstUser) {
        dialog->SetFirstUserMode(true);
        dialog->encknam->setText(QStringLiteral("petr.novak"));
    }
    dialog->epasswd->setText(QStringLiteral("heslo-123"));
    dialog->resize(455, 293);
    return dialog;
}

std::unique_ptr<QWidget> AboutWindow()
{
    AppContextScope context(&SceneGlobal());
    auto about = std::make_unique<TFrmiabout>();
    about->SetItem(&SceneGlobal());
    about->resize(760, 420);
    return about;
}

std::unique_ptr<QWidget> PasswordChange()
{
    auto dialog = std::make_unique<TFrmChangePassword>(SceneGlobal());
    dialog->lError->setText(QStringLiteral("hesla nesouhlasí"));
    return dialog;
}

} // namespace

void RegisterClientScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("client-main-window"), MainWindowWithAbout);
    registry.Add(QStringLiteral("client-menu-system"), SystemMenu);
    registry.Add(QStringLiteral("client-main-window-list-menu"), MainWindowWithListMenu);
    registry.Add(QStringLiteral("client-login"), [] { return LoginDialog(false); });
    registry.Add(QStringLiteral("client-login-first-user"), [] { return LoginDialog(true); });
    registry.Add(QStringLiteral("client-about"), AboutWindow);
    registry.Add(QStringLiteral("client-password-change"), PasswordChange);
}

} // namespace beacon
