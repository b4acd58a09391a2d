// The budget order windows on embedded Firebird, offscreen: a line made in its window and a draw
// made on it from the order's "Finance" page show what is left; a draw beyond the budget is cut
// with the message; OK of the order stores order, line and draws; the list shows the customer.
#include "modules/orders/forms/budgetforms.h"

#include "modules/orders/records/budgetorders.h"
#include "modules/invoices/records/invoices.h"
#include "modules/workreports/records/workreports.h"

#include "modules/orders/forms/tests/orderwindowsfixture.h"
#include "shell/controls/paramcontrols.h"
#include "shell/testing/modaldialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Runs the budget windows on the order windows fixture with its clock at 1 February 2011 9:00.
class BudgetFormsTest : public ordertest::OrderWindowsFixture
{
protected:
    BudgetFormsTest() : OrderWindowsFixture(WallTime::FromDate(QDate(2011, 2, 1), 9, 0)) {}

    void SetUp() override
    {
        OrderWindowsFixture::SetUp();
        RegisterInvoiceClasses();
        RegisterWorkReportClasses();
        RegisterOrderForms();
        RegisterBudgetOrderForms();
        // Grants user 7 read, write, delete and create rights in system groups 110, 120 and 125,
        // with idents drawn from the GEN_GRPUSR generator.
        Exec(QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 110, 7, 1, 1, 1, 1);\n"
                            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 120, 7, 1, 1, 1, 1);\n"
                            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (GEN_ID(GEN_GRPUSR, 1), 125, 7, 1, 1, 1, 1);\n"));
        // Made after the classes are registered and released in TearDown before the fixture tears
        // down its model.
        m_orders = NewSQLObject<TWUDevizakList>();
        m_orders->SetModel(m_model.get());
    }
    void TearDown() override
    {
        m_orders.reset();
        OrderWindowsFixture::TearDown();
    }
    // Finds an edit by object name and sets its text; the ASSERT returns only from this helper, so
    // the test goes on after a missing edit is reported.
    template <class Edit>
    static void Type(QWidget& window, const char* name, const QString& text)
    {
        auto* edit = window.findChild<Edit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }

    std::unique_ptr<TWUDevizakList> m_orders;
};

TEST_F(BudgetFormsTest, ALineAndItsDrawsMadeInTheWindowsAreStoredWithTheOrder)
{
    // A new unsaved budget order made through the linker in the test's list, as the list window
    // would make it.
    auto* order = static_cast<TWUDevizakItem*>(Linker().NewItemInList(BudgetOrder::ObjectType, *m_orders));
    TFrmiBastel window;
    window.SetItem(order);
    EXPECT_NE(window.PC->indexOf(window.tsFinance), -1);

    // WhenModal handles the line dialog that the Add button opens, filling the name, a budget of
    // 10000 and epocjed before pressing OK.
    shelltest::WhenModal<TFrmiZakfin>([](TFrmiZakfin& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Položka financí"));
        Type<TQDMEdit>(dialog, "enazpol", QStringLiteral("Projekt"));
        Type<TQDMEdit>(dialog, "ecelfin", QStringLiteral("10000"));
        Type<TQDMEdit>(dialog, "epocjed", QStringLiteral("3"));
        dialog.actOKExecute();
    });
    window.bAddLine->click();
    EXPECT_EQ(m_errors.count, 0) << qPrintable(m_errors.last.text);
    ASSERT_EQ(window.GrdLines->rowCount(), 1);
    EXPECT_EQ(window.GrdLines->item(0, 0)->text(), QStringLiteral("Projekt"));
    EXPECT_EQ(window.GrdLines->item(0, 1)->text(), QStringLiteral("10000 Kč"));
    // With no draws yet, what is left equals the whole budget of 10000.
    EXPECT_EQ(window.lzbyfin->text(), QStringLiteral("10000"));

    // Each pass answers the draw dialog opened by the Draw button; 10000 − 6000 − 3000 leaves
    // 1000.
    for (const char* amount : {"6000", "3000"}) {
        shelltest::WhenModal<TFrmifinodp>([amount](TFrmifinodp& dialog) {
            Type<TQDMEdit>(dialog, "epocfin", QLatin1String(amount));
            dialog.actOKExecute();
        });
        window.bDraw->click();
    }
    EXPECT_EQ(window.lzbyfin->text(), QStringLiteral("1000"));
    // A third draw of 2000 is cut to the 1000 left, with the message.
    shelltest::WhenModal<TFrmifinodp>([](TFrmifinodp& dialog) {
        Type<TQDMEdit>(dialog, "epocfin", QStringLiteral("2000"));
        dialog.actOKExecute();
    });
    window.bDraw->click();
    EXPECT_EQ(m_errors.count, 0) << qPrintable(m_errors.last.text);
    EXPECT_TRUE(m_ui->messages.contains(kOverdrawMessage)) << qPrintable(m_ui->messages.join(u'|'));
    EXPECT_EQ(window.lzbyfin->text(), QStringLiteral("0"));

    // OK ends the edit; whoever opened the window saves the order (the linker, in one bracket).
    window.actOKExecute();
    EXPECT_EQ(m_errors.count, 0) << qPrintable(m_errors.last.text);
    // The test saves the order itself in one bracket, as the linker would for the window's opener.
    SaveInBracket(*m_model, *order);
    ASSERT_GT(order->Ident(), 0);
    // Committed reads stored rows: the cut draw is stored too, so there are three draws on the one
    // line.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM finodp WHERE evizak=%1").arg(order->Ident())), QStringList{"3"});
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM zakfin WHERE evizak=%1").arg(order->Ident())), QStringList{"1"});
}

TEST_F(BudgetFormsTest, TheDemoOrdersShowInTheListWithWhatIsLeft)
{
    // The first fill returns true and a second returns false, and the count of 2 shows the demo
    // was not added twice.
    ASSERT_TRUE(FillBudgetOrderDemo(*m_model, 7));
    EXPECT_FALSE(FillBudgetOrderDemo(*m_model, 7));
    m_orders->LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=110 ORDER BY ident"));
    ASSERT_EQ(m_orders->Count(), 2);
    // 48000 − 21000 + 30000 − 7500 gives 49500 left on the first order.
    EXPECT_EQ(m_orders->GetParamItem(0)->ParamByName(QStringLiteral("zbyfin"))->GetValueField()->GetAsFloat(),
              48000 - 21000 + 30000 - 7500);
    EXPECT_EQ(m_orders->GetParamItem(0)->ParamByName(QStringLiteral("ciszak"))->GetText(), QStringLiteral("Z2011-001"));
    EXPECT_EQ(m_orders->GetParamItem(1)->ParamByName(QStringLiteral("ciszak"))->GetText(), QStringLiteral("Z2011-002"));

    // In the list every column sorts; what is left reads right-aligned.
    TFrmlWudEvizak list;
    list.SetObject(m_orders.get());
    TTvGrdHdrList& headers = *list.GrdMain->Header();
    // The list has four columns, and each is checked to sort.
    ASSERT_EQ(headers.Count(), 4);
    for (int i = 0; i < headers.Count(); ++i)
        EXPECT_TRUE(headers.At(i)->Sorted) << headers.At(i)->FieldName().toStdString();
    const int left = headers.IndexOf(headers.Find(QStringLiteral("zbyfin")));
    // Only the right-alignment bit of the role's flags is compared, so vertical alignment may be
    // anything.
    EXPECT_EQ(list.GrdMain->model()->index(0, left).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    const auto numbers = [&] {
        return m_orders->GetParamItem(0)->ParamByName(QStringLiteral("ciszak"))->GetText() + u' ' +
               m_orders->GetParamItem(1)->ParamByName(QStringLiteral("ciszak"))->GetText();
    };
    const int number = headers.IndexOf(headers.Find(QStringLiteral("ciszak")));
    // Starting from the ident order, two clicks on the number column leave the orders in
    // descending number order and two more bring back ascending.
    list.GrdMain->HeaderClicked(number, {});
    list.GrdMain->HeaderClicked(number, {});
    EXPECT_EQ(numbers(), QStringLiteral("Z2011-002 Z2011-001")) << "the second click sorts the other way";
    list.GrdMain->HeaderClicked(number, {});
    list.GrdMain->HeaderClicked(number, {});
    EXPECT_EQ(numbers(), QStringLiteral("Z2011-001 Z2011-002"));
}

} // namespace
} // namespace beacon
