// The client's main window with the work-report and asset classes registered, as the program has
// them: "Výkaz práce" and "DHIM" enable themselves, and "Výkaz práce" asks for the worker and days
// and lists the reports that end in those days, the whole last day included.
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "modules/assets/forms/assetforms.h"
#include "modules/assets/records/assets.h"
#include "modules/workreports/forms/workreportforms.h"
#include "modules/workreports/records/workreports.h"
#include "rights/users.h"
#include "shell/admin/codelistwindows.h"
#include "shell/admin/useradmin.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/controls/pelcombo.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "testing/embeddeddatabase.h"
#include "testing/scratchclient.h"

#include <QAction>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Password of the administrator the test creates and logs in with.
const QString kPassword = QStringLiteral("Modrá-Lampa-42");

class WorkReportMainWindow : public coretest::EmbeddedDatabaseTest
{
};

TEST_F(WorkReportMainWindow, ActionsEnableThemselvesAndTheFilterTakesTheWholeLastDay)
{
    RegisterWorkReportClasses();
    RegisterWorkReportFormClasses();
    RegisterAssetClasses();
    RegisterAssetFormClasses();
    // The previous linker is kept and restored after the client block.
    std::unique_ptr<TKOBLinker> previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    {
        coretest::ScratchClient client(ScratchPath() + QLatin1Char('/'), m_db->path());
        TLNVGlobal& global = client.Global();
        global.SetBuildNumber(2);
        // An administrator with all rights is created, so the login below enables the module
        // actions.
        AddUserWithAllRights(GetUsers(global), GetUserGroups(global), QStringLiteral("spravce"), QStringLiteral("Správce"),
                             kPassword, 2);
        ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn);
        // Four reports around May 2024: one on the day before, one at midnight of the first day,
        // one late on the last day, and one at midnight after it. Only the middle two may be
        // listed. A report ending 23:00 on 31 May counts, and one at 00:00 on 1 June does not.
        Exec(QStringLiteral(
            "INSERT INTO paymen (ident, nazpol, platod, platdo) VALUES (1, 'před', '2024-04-30 08:00:00', '2024-04-30 23:59:00');\n"
            "INSERT INTO paymen (ident, nazpol, platod, platdo) VALUES (2, 'první den', '2024-05-01 00:00:00', '2024-05-01 02:00:00');\n"
            "INSERT INTO paymen (ident, nazpol, platod, platdo) VALUES (3, 'pozdě večer', '2024-05-31 21:00:00', '2024-05-31 23:00:00');\n"
            "INSERT INTO paymen (ident, nazpol, platod, platdo) VALUES (4, 'po', '2024-06-01 00:00:00', '2024-06-01 01:00:00');\n"));

        TFrmmTarvesco window(global);
        // Actions are enabled from the logged-in user's rights.
        window.ApplyLogin();
        EXPECT_TRUE(window.Action(QStringLiteral("actPayment"))->isEnabled());
        EXPECT_TRUE(window.Action(QStringLiteral("actDHIM"))->isEnabled());

        // The filter dialog is answered while it runs modally: all workers, 1 to 31 May, then OK.
        shelltest::WhenModal<TFrmChoseUsride>([](TFrmChoseUsride& filter) {
            filter.cUsride->setCurrentIndex(0); // every worker
            filter.dOd->setDate(QDate(2024, 5, 1));
            filter.dDo->setDate(QDate(2024, 5, 31));
            filter.actOK->trigger();
        });
        window.actPaymentExecute();
        // OK opens exactly one list window. If not, the recorded messages are printed.
        ASSERT_EQ(window.MdiArea()->subWindowList().size(), 1) << ui->messages.join(u'\n').toStdString();
        auto* list = qobject_cast<TFrmlpaymen*>(window.MdiArea()->subWindowList().at(0)->widget());
        ASSERT_TRUE(list);
        QStringList names;
        // The list's rows are counted from 1 up to RowCount.
        for (int row = 1; row <= list->RowCount(); ++row)
            names << TextOrEmpty(*list->ItemOfRow(row), QStringLiteral("nazpol"));
        EXPECT_EQ(names, (QStringList{"první den", "pozdě večer"}));
        // Sub-windows are closed before the client leaves scope.
        window.MdiArea()->closeAllSubWindows();
    }
    SetLinker(std::move(previous));
}

} // namespace
} // namespace beacon
