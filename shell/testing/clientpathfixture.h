#pragma once
// The fixture of the tests that walk a user's path through the client: a running client on a
// fresh embedded database made from the shipped update scripts, an administrator ("spravce", full
// rights level, every right in every group) logged in, the client's linker, scripted answers and
// recorded error windows, and the main window shown with its start done (module tool bar, the
// calendar when the calendar's windows are registered). The test registers the classes of the
// parts it walks (the program's own set: RegisterClientClasses) before SetUp runs them, in its
// own SetUp or in the suite's set-up.
//
//     class InvoicePaths : public shelltest::ClientPathTest {};
//     TEST_F(InvoicePaths, ANewIssuedInvoiceIsStored) {
//         path->Expect<TFrmievifak>(...); path->Menu({"Moduly", "Nová vydaná faktura"}); ...
//     }
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "shell/testing/userpath.h"
#include "testing/embeddeddatabase.h"
#include "testing/scratchclient.h"

#include <QMdiArea>
#include <QTest>

namespace beacon::shelltest {

inline const QString kPathPassword = QStringLiteral("Modrá-Lampa-42");

class ClientPathTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        coretest::EmbeddedDatabaseTest::SetUp();
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        TLNVGlobal& global = m_client->Global();
        BeforeLogin(global);
        admin = AddUserWithAllRights(GetUsers(global), GetUserGroups(global), QStringLiteral("spravce"),
                                     QStringLiteral("Jana Správcová"), kPathPassword, 2)
                    .Ident();
        ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPathPassword, {}).loggedIn);
        window = std::make_unique<TFrmmTarvesco>(global);
        path = std::make_unique<UserPath>(*window, [this] { return Open(); });
        window->ApplyLogin();
        window->resize(1280, 800);
        BeforeShow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The first show's start (tool bar, calendar) runs from the event loop.
        path->Do([] { QCoreApplication::processEvents(); });
    }

    void TearDown() override
    {
        if (window) {
            window->MdiArea()->closeAllSubWindows();
            QCoreApplication::processEvents();
        }
        path.reset();
        window.reset();
        m_client.reset();
        SetLinker(std::move(m_previousLinker));
    }

    // Runs before the administrator is made and logged in (a test's own set-up of the database).
    virtual void BeforeLogin(TLNVGlobal&) {}
    // Runs before the main window is first shown (the dialogs its first show brings, expected).
    virtual void BeforeShow() {}

    TLNVGlobal& Global() const { return m_client->Global(); }

    coretest::UiServicesScope<ScriptedUi> ui;
    ErrorWindowsScope errors;
    std::unique_ptr<TFrmmTarvesco> window;
    std::unique_ptr<UserPath> path;
    int admin = 0;

private:
    std::unique_ptr<coretest::ScratchClient> m_client;
    std::unique_ptr<TKOBLinker> m_previousLinker;
};

} // namespace beacon::shelltest
