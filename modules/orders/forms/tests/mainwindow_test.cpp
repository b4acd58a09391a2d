// The client's main window with the order classes registered, as the program has them: "Zakázky"
// and "Nová zakázka" enable themselves, and the linker gives the order windows by type.
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"
#include "modules/orders/forms/orderforms.h"
#include "modules/orders/records/orders.h"
#include "modules/workreports/records/workreports.h"
#include "rights/users.h"
#include "shell/admin/useradmin.h"
#include "shell/client/clientwindow.h"
#include "shell/client/logindialog.h"
#include "shell/testing/scriptedui.h"
#include "testing/embeddeddatabase.h"
#include "testing/scratchclient.h"

#include <QAction>

#include <gtest/gtest.h>

namespace beacon {
namespace {

class OrderMainWindow : public coretest::EmbeddedDatabaseTest
{
};

TEST_F(OrderMainWindow, OrderActionsEnableThemselvesAndTheLinkerGivesTheWindows)
{
    RegisterInvoiceClasses();
    RegisterInvoiceForms();
    RegisterWorkReportClasses();
    RegisterOrderForms();
    std::unique_ptr<TKOBLinker> previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    {
        coretest::ScratchClient client(ScratchPath() + QLatin1Char('/'), m_db->path());
        TLNVGlobal& global = client.Global();
        global.SetBuildNumber(2);
        const QString password = QStringLiteral("Zelená-Kočka-17");
        AddUserWithAllRights(GetUsers(global), GetUserGroups(global), QStringLiteral("spravce"), QStringLiteral("Správce"),
                             password, 2);
        ASSERT_TRUE(TryLogin(global, QStringLiteral("spravce"), password, {}).loggedIn);

        TFrmmTarvesco window(global);
        window.ApplyLogin();
        EXPECT_TRUE(window.Action(QStringLiteral("actEvizak"))->isEnabled());
        EXPECT_TRUE(window.Action(QStringLiteral("actAddEvizak"))->isEnabled());
        // The list the action opens after its filter: the firm's orders in their own window.
        std::unique_ptr<TKOBWindow> list = Linker().GetListFormClass(Order::OwnType).NewWindow(nullptr);
        EXPECT_TRUE(dynamic_cast<TFrmlEvizak_tarvesco*>(list.get()));
        std::unique_ptr<TKOBWindow> item = Linker().GetItemFormClass(Order::ObjectType).NewWindow(nullptr);
        EXPECT_TRUE(dynamic_cast<TFrmievizak_pan*>(item.get()));
    }
    SetLinker(std::move(previous));
}

} // namespace
} // namespace beacon
