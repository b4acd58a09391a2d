// The paths a user walks through orders, panels, work reports, installations and the tasks of a
// record, on the classes the program registers and a database filled by the demo: each starts at
// the main window's menu, goes through the windows the linker opens and their OK (or Storno), then
// reads the stored rows back and opens the record anew in its window.
#include "programfixture.h"

#include "calendar/dialogs/frmicalitm.h"
#include "calendar/engine/clock.h"
#include "linker/objectlinker.h"
#include "modules/assets/forms/assetforms.h"
#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"
#include "modules/orders/forms/budgetforms.h"
#include "modules/orders/forms/installationforms.h"
#include "modules/orders/forms/orderforms.h"
#include "modules/orders/records/installations.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/orgstructure.h"
#include "modules/organizations/structure/orgstructureforms.h"
#include "modules/workreports/forms/workreportforms.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace beacon;
using shelltest::UserPath;

namespace {

// The demo's orders and panel used below.
const QString kPanelOrder = QStringLiteral("Montáž světelného panelu u obchodního centra");
const QString kExpenseOrder = QStringLiteral("Výroba reklamních plachet pro pekárnu");

// Moves the focus to the control as a click into it does: the control that had it gets its focus
// out (editors write back what was typed).
void FocusOn(QWidget* control)
{
    QWidget* window = control->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    control->setFocus(Qt::MouseFocusReason);
}

// Types the text key by key into the control (QTest's key clicks know no letters beyond ASCII).
void TypeInto(QWidget* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    FocusOn(edit);
    for (const QChar letter : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(edit, &release);
    }
}

// Replaces the control's text as a user does: all of it selected, then the new text typed.
void Retype(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    FocusOn(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    TypeInto(edit, text);
}

// The item of the organisation tree reached through the captions from the root, each expanded as a
// click on its sign does (nullptr when a caption is missing).
QTreeWidgetItem* TreeItem(QTreeWidget& tree, const QStringList& captions)
{
    QTreeWidgetItem* item = tree.topLevelItem(0);
    for (const QString& caption : captions) {
        if (!item)
            return nullptr;
        tree.expandItem(item);
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < item->childCount() && !found; ++i) {
            if (item->child(i)->text(0) == caption)
                found = item->child(i);
        }
        item = found;
    }
    return item;
}

// The item of the tree's context menu with the text, run as a right click and a choice do.
void ChooseInMenu(TFrmlevitre& tree, QTreeWidgetItem* item, const QString& text)
{
    ASSERT_NE(item, nullptr);
    tree.Tree->setCurrentItem(item);
    std::unique_ptr<QMenu> menu = tree.BuildPopupMenu(item);
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no " << text.toStdString() << " in the menu of " << item->text(0).toStdString();
}

// Presses a button of a dialog from the keyboard (focus, then the space bar). A mouse click would do
// the same, but a dialog the button opens runs inside the click's release, and the dialog's own
// buttons would not get a click of their own while that release is under way.
void Press(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    FocusOn(button);
    QTest::keyClick(button, Qt::Key_Space);
}

// OK of a dialog pressed from the keyboard, for the same reason.
void Ok(QWidget& form)
{
    if (auto* button = form.findChild<QAbstractButton*>(QStringLiteral("bOK")))
        Press(button);
    else
        UserPath::PressOk(form);
}

// The text of a cell of a grid (row counted from 1, as the windows count it).
QString Cell(QAbstractItemView& grid, int row, int column)
{
    return grid.model()->index(row - 1, column).data().toString();
}

int Rows(QAbstractItemView& grid)
{
    return grid.model()->rowCount();
}

void ClickRow(QAbstractItemView& grid, int row)
{
    const QModelIndex index = grid.model()->index(row - 1, 0);
    grid.scrollTo(index);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
}

void DoubleClickRow(QAbstractItemView& grid, int row)
{
    const QModelIndex index = grid.model()->index(row - 1, 0);
    grid.scrollTo(index);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
}

void ShowPage(QTabWidget& pages, QWidget* page)
{
    ASSERT_GE(pages.indexOf(page), 0);
    ASSERT_TRUE(pages.isTabVisible(pages.indexOf(page)));
    pages.setCurrentWidget(page);
}

// A time stamp column's day as "yyyy-MM-dd" and its time of day, in SQL.
QString Day(const char* column)
{
    return QStringLiteral("CAST(CAST(%1 AS DATE) AS VARCHAR(10))").arg(QLatin1String(column));
}

QString Time(const char* column)
{
    return QStringLiteral("CAST(CAST(%1 AS TIME) AS VARCHAR(13))").arg(QLatin1String(column));
}

QString Today(int days = 0)
{
    return CalendarNow().ToDateTime().date().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

class OrderPaths : public programtest::ClientOnTheDemo
{
protected:
    void BeforeLogin(TLNVGlobal& global) override
    {
        ClientOnTheDemo::BeforeLogin(global);
        // The report templates as an installation ships them.
        const QDir shipped(QStringLiteral(BEACON_DATA_DIR "/ar"));
        QDir().mkpath(global.GetAppDir() + QStringLiteral("ar"));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), global.GetAppDir() + QStringLiteral("ar/") + name);
    }

    // The list "Zakázky" from the main window, with every order (the filter left empty).
    TFrmlEvizak_tarvesco& OpenOrders()
    {
        path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Zakázky")});
        return path->Child<TFrmlEvizak_tarvesco>();
    }

    // Puts the cursor on the row of the list's record whose parameter has the text; its ident.
    int Pick(TFrmlParams& list, const QString& parameter, const QString& text)
    {
        TQDMParametryList* records = list.GetList();
        for (int i = 0; records && i < records->Count(); ++i) {
            TQDMParametryItem* record = records->GetParamItem(i);
            if (const TQDMparamsItem* value = record->FindParam(parameter); value && value->GetText() == text) {
                path->Do([&] { ClickRow(*list.GrdMain, i + 1); });
                EXPECT_EQ(list.ActiveRecord(), record);
                return record->Ident();
            }
        }
        ADD_FAILURE() << "no record with " << parameter.toStdString() << " " << text.toStdString();
        return 0;
    }

    // The value of a record's parameter as stored.
    QString Stored(int type, int ident, const QString& name, const QString& column = QStringLiteral("valstr"))
    {
        return path->Value(QStringLiteral("SELECT p.%1 FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                          "WHERE d.typobj = %2 AND d.nazpar = '%3' AND p.refeid = %4")
                               .arg(column)
                               .arg(type)
                               .arg(name)
                               .arg(ident));
    }

    int Count(const QString& sql) { return path->Value(sql).toInt(); }

    // Puts the cursor of "Výkaz práce" on the report's row; whether the list has it.
    bool PickReport(TFrmlpaymen& reports, int report)
    {
        for (int row = 1; row <= reports.RowCount(); ++row) {
            if (reports.ItemOfRow(row)->Ident() == report) {
                path->Do([&] { ClickRow(*reports.GrdMain, row); });
                return true;
            }
        }
        return false;
    }
};

// "Nová zakázka" from the main window: an order with a subject and an extra parameter typed on the
// page "Parametry" (its window through the class configuration), stored with the order.
TEST_F(OrderPaths, ANewOrderIsStoredWithItsExtraParameter)
{
    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& order) {
        TypeInto(order.findChild<QLineEdit*>(QStringLiteral("esubjec")), QStringLiteral("Oprava světelné reklamy"));
        ShowPage(*order.PC, order.tsParams);
        Press(order.bParAdd);
        EXPECT_EQ(Rows(*order.GrdParams), 1);
        Ok(order);
    });
    path->Expect<TFrmiEviparItem>([&](TFrmiEviparItem& parameter) {
        // The name over the combo's "<zadejte nebo vyberte název parametru>".
        FocusOn(parameter.enazpar->lineEdit());
        QTest::keyClick(parameter.enazpar->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        TypeInto(parameter.enazpar->lineEdit(), QStringLiteral("Barva rámu"));
        TypeInto(parameter.ehodpar->lineEdit(), QStringLiteral("zelená"));
        Ok(parameter);
    });
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Nová zakázka")});
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    const int order = path->Value(QStringLiteral("SELECT MAX(ident) FROM evizak WHERE typobj = 4")).toInt();
    EXPECT_EQ(Stored(4, order, QStringLiteral("subjec")), QStringLiteral("Oprava světelné reklamy"));
    EXPECT_TRUE(Stored(4, order, QStringLiteral("ciszak")).startsWith(QLatin1Char('Z')));
    // The parameter names the order; its name is a catalogue row of the order's type.
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT e.reftyp, c.typobj, c.nazpar, v.valstr FROM evipar e "
                                        "JOIN parval n ON n.refeid = e.ident AND n.syspar = 395 "
                                        "JOIN cispar c ON c.ident = CAST(n.valstr AS INTEGER) "
                                        "JOIN parval v ON v.refeid = e.ident AND v.syspar = 394 WHERE e.refeid = %1")
                             .arg(order)),
              QStringList{QStringLiteral("4|4|Barva rámu|zelená")});

    path->Reopen<TFrmiEvizak_tarvesco>(4, order, [&](TFrmiEvizak_tarvesco& window) {
        ShowPage(*window.PC, window.tsParams);
        ASSERT_EQ(Rows(*window.GrdParams), 1);
        EXPECT_EQ(Cell(*window.GrdParams, 1, 1), QStringLiteral("Barva rámu"));
        EXPECT_EQ(Cell(*window.GrdParams, 1, 2), QStringLiteral("zelená"));
    });
}

// From a demo order to its panel; there "Nová zakázka" and "Otevřít" on the new order, then the
// panel's Storno (nothing stored, no order left behind) or OK (the order and its link stored).
TEST_F(OrderPaths, APanelsNewOrderIsStoredWithItsLinkOnlyWithThePanel)
{
    const int ordersBefore = Count(QStringLiteral("SELECT COUNT(*) FROM evizak"));
    const int linksBefore = Count(QStringLiteral("SELECT COUNT(*) FROM zakpro"));
    const struct
    {
        const char* how;
        std::function<void(QWidget&)> closePanel;
        int newOrders;
    } cases[] = {{"Storno", UserPath::PressCancel, 0}, {"OK", Ok, 1}};
    int panel = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto& list = OpenOrders();
        Pick(list, QStringLiteral("subjec"), kPanelOrder);
        path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& order) {
            // The demo's panels of the order, one opened with a double click.
            ASSERT_EQ(Rows(*order.GrdDevices), 2);
            EXPECT_EQ(Cell(*order.GrdDevices, 1, 0), QStringLiteral("00001"));
            DoubleClickRow(*order.GrdDevices, 1);
            UserPath::PressCancel(order);
        });
        path->Expect<TFrmievipro_pan>([&](TFrmievipro_pan& window) {
            panel = window.Device()->Ident();
            ShowPage(*window.PC, window.tsOrders);
            ASSERT_EQ(Rows(*window.GrdOrders), 2);
            Press(window.bNewOrder);
            ASSERT_EQ(Rows(*window.GrdOrders), 3);
            ClickRow(*window.GrdOrders, 3);
            Press(window.bOpenOrder);
            EXPECT_EQ(Cell(*window.GrdOrders, 3, 2), QStringLiteral("OBJ-77/2"));
            c.closePanel(window);
        });
        path->Expect<TFrmievizak_pan>([&](TFrmievizak_pan& order) {
            // Made for the panel: its number from the panel's.
            EXPECT_EQ(order.findChild<QLineEdit*>(QStringLiteral("eciszak"))->text(), QStringLiteral("Z00001"));
            TypeInto(order.findChild<QLineEdit*>(QStringLiteral("ezadcis")), QStringLiteral("OBJ-77"));
            Ok(order);
        });
        path->Expect<TFrmievizak_pan>([&](TFrmievizak_pan& order) {
            auto* number = order.findChild<QLineEdit*>(QStringLiteral("ezadcis"));
            EXPECT_EQ(number->text(), QStringLiteral("OBJ-77"));
            TypeInto(number, QStringLiteral("/2"));
            Ok(order);
        });
        path->Click(list.bEdit);
        path->CloseChild();
        EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM evizak")), ordersBefore + c.newOrders);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM zakpro")), linksBefore + c.newOrders);
        // No order without a link, no link without its order.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM evizak z WHERE z.typobj = 3 AND NOT EXISTS "
                                       "(SELECT 1 FROM zakpro l WHERE l.evizak = z.ident)")),
                  0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM zakpro l WHERE NOT EXISTS (SELECT 1 FROM evizak z WHERE z.ident = l.evizak)")),
                  0);
    }
    const int made = path->Value(QStringLiteral("SELECT MAX(ident) FROM evizak WHERE typobj = 3")).toInt();
    EXPECT_EQ(Stored(3, made, QStringLiteral("ciszak")), QStringLiteral("Z00001"));
    EXPECT_EQ(Stored(3, made, QStringLiteral("zadcis")), QStringLiteral("OBJ-77/2"));
    EXPECT_EQ(path->Value(QStringLiteral("SELECT evipro FROM zakpro WHERE evizak = %1").arg(made)), QString::number(panel));

    path->Reopen<TFrmievipro_pan>(22, panel, [&](TFrmievipro_pan& window) {
        ShowPage(*window.PC, window.tsOrders);
        ASSERT_EQ(Rows(*window.GrdOrders), 3);
        EXPECT_EQ(Cell(*window.GrdOrders, 3, 1), QStringLiteral("Z00001"));
    });
}

// "Vykaz" on an order: a report left without a quantity stores the day and time the window shows
// (the end as the start) and is found in "Výkaz práce" for that day.
TEST_F(OrderPaths, AWorkReportStoresTheTimesItsWindowShows)
{
    auto& list = OpenOrders();
    const int order = Pick(list, QStringLiteral("subjec"), kExpenseOrder);
    QString shown;
    path->Expect<TFrmipaymen>([&](TFrmipaymen& report) {
        TypeInto(report.enazpol, QStringLiteral("Konzultace"));
        shown = report.dplatod->date().toString(Qt::ISODate) + u' ' + report.tplatod->currentText() + u'|'
                + report.dplatdo->date().toString(Qt::ISODate) + u' ' + report.tplatdo->currentText();
        Ok(report);
    });
    path->Trigger(list.actVykaz);
    path->CloseChild();
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    const int report = path->Value(QStringLiteral("SELECT MAX(ident) FROM paymen")).toInt();
    EXPECT_EQ(path->Value(QStringLiteral("SELECT typobj || ':' || refeid FROM payzak WHERE paymen = %1").arg(report)),
              QStringLiteral("4:%1").arg(order));
    const QString stored = path->Value(QStringLiteral("SELECT %1, %2, %3, %4 FROM paymen WHERE ident = %5")
                                           .arg(Day("platod"), Time("platod"), Day("platdo"), Time("platdo"))
                                           .arg(report));
    const QStringList parts = stored.split(u'|');
    ASSERT_EQ(parts.size(), 4) << stored.toStdString();
    EXPECT_EQ(parts[0], Today());
    EXPECT_EQ(parts[0] + parts[1], parts[2] + parts[3]) << "without a quantity the report ends when it starts";
    EXPECT_EQ(shown.section(u'|', 0, 0), shown.section(u'|', 1, 1));

    // "Výkaz práce" for today lists it; "Výkaz" opens it again with the same times.
    path->Expect<TFrmChoseUsride>([&](TFrmChoseUsride& filter) {
        filter.dOd->setDate(CalendarNow().ToDateTime().date());
        filter.dDo->setDate(CalendarNow().ToDateTime().date());
        Ok(filter);
    });
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Výkaz práce")});
    auto& reports = path->Child<TFrmlpaymen>();
    ASSERT_TRUE(PickReport(reports, report)) << "the report is not in the day's list";
    path->Expect<TFrmipaymen>([&](TFrmipaymen& again) {
        EXPECT_EQ(again.dplatod->date().toString(Qt::ISODate) + u' ' + again.tplatod->currentText() + u'|'
                      + again.dplatdo->date().toString(Qt::ISODate) + u' ' + again.tplatdo->currentText(),
                  shown);
        UserPath::PressCancel(again);
    });
    path->Trigger(reports.actVykaz);
}

// The invoice made from an order's expense on the page "Výdaje" names the order, and the expense
// it copied is marked invoiced when the order is stored.
TEST_F(OrderPaths, TheInvoiceFromAnOrdersExpenseNamesTheOrder)
{
    auto& list = OpenOrders();
    const int order = Pick(list, QStringLiteral("subjec"), kExpenseOrder);
    const int invoicesBefore = Count(QStringLiteral("SELECT COUNT(*) FROM evifak"));
    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& window) {
        ShowPage(*window.PC, window.tsExpenses);
        Press(window.bExpAdd);
        ASSERT_EQ(Rows(*window.GrdExpenses), 1);
        ClickRow(*window.GrdExpenses, 1);
        window.actInvoice->trigger();
        Ok(window);
    });
    path->Expect<TFrmifakpol>([&](TFrmifakpol& line) {
        TypeInto(line.enazpol, QStringLiteral("Plachta 3 × 2 m"));
        line.emnozst->clear();
        TypeInto(line.emnozst, QStringLiteral("2"));
        TypeInto(line.ecenjed, QStringLiteral("1250"));
        Ok(line);
    });
    path->Expect<TFrmievifak>([&](TFrmievifak& invoice) { Ok(invoice); });
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM evifak")), invoicesBefore + 1);
    const int invoice = path->Value(QStringLiteral("SELECT MAX(ident) FROM evifak")).toInt();
    EXPECT_EQ(Stored(50, invoice, QStringLiteral("evizak"), QStringLiteral("valnum")), QString::number(order));
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT p.valtxt FROM fakpol f JOIN parval p ON p.refeid = f.ident AND p.reftbl = 6 "
                                        "JOIN syspar d ON d.ident = p.syspar AND d.nazpar = 'nazpol' WHERE f.reftyp = 50 AND f.refeid = %1")
                             .arg(invoice)),
              QStringList{QStringLiteral("Plachta 3 × 2 m")});
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT sysclr FROM fakpol WHERE reftyp = 4 AND refeid = %1").arg(order)),
              QStringList{QString::number(Order::DoneColour)});

    path->Reopen<TFrmievifak>(50, invoice, [&](TFrmievifak& window) { EXPECT_EQ(window.Invoice()->GetLines().Count(), 1); });
}

// An installation's customer shows its details as soon as it changes; an advance paid to a worker
// is stored with the installation and its receipt printed from the page "Výdaje/příjmy".
TEST_F(OrderPaths, AnInstallationsAdvanceIsStoredAndItsReceiptPrinted)
{
    path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Montáže")});
    auto& list = path->Child<TFrmlRQMmontaz>();
    const int installation = Pick(list, QStringLiteral("adruli"), QStringLiteral("Lipová"));
    int customer = 0;
    QString template_;
    path->Expect<TFrmievizakMontaz>([&](TFrmievizakMontaz& window) {
        // Another customer picked with the keyboard: the details follow at once.
        const QString before = window.ladresa->text();
        FocusOn(window.eevifir);
        QTest::keyClick(window.eevifir, Qt::Key_Down);
        customer = window.BlankOrder()->GetCustomer().Ident();
        EXPECT_GT(customer, 0);
        EXPECT_NE(window.ladresa->text(), before);
        EXPECT_EQ(window.ladresa->text(), Stored(70, customer, QStringLiteral("adresa")));

        ShowPage(*window.PC, window.tsCash);
        Press(window.findChild<QPushButton*>(QStringLiteral("bAdvance")));
        ASSERT_EQ(Rows(*window.GrdCash), 1);
        ClickRow(*window.GrdCash, 1);
        Press(window.findChild<QPushButton*>(QStringLiteral("bReceipt")));
        Ok(window);
    });
    path->Expect<TFrmipenden>([&](TFrmipenden& entry) {
        // The worker is chosen among the staff; the amount typed.
        auto* worker = entry.findChild<TPelComboBox*>(QStringLiteral("eevikon"));
        ASSERT_NE(worker, nullptr);
        FocusOn(worker);
        QTest::keyClick(worker, Qt::Key_Down);
        auto* amount = entry.findChild<QLineEdit*>(QStringLiteral("ecastka"));
        amount->clear();
        TypeInto(amount, QStringLiteral("1500"));
        Ok(entry);
    });
    path->Expect<TFormReport>([&](TFormReport& report) {
        template_ = report.TemplateName();
        UserPath::PressCancel(report);
    });
    ui->answers.push_back(UiAnswer::No); // no colour for an installation with cash entries
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
    EXPECT_EQ(template_.toLower(), QStringLiteral("prijmovy_doklad_rqm.ar"));

    EXPECT_EQ(Stored(220, installation, QStringLiteral("evifir"), QStringLiteral("valnum")), QString::number(customer));
    const int entry = path->Value(QStringLiteral("SELECT MAX(ident) FROM penden")).toInt();
    EXPECT_EQ(Stored(40, entry, QStringLiteral("evizak"), QStringLiteral("valnum")), QString::number(installation));
    EXPECT_EQ(Stored(40, entry, QStringLiteral("castka"), QStringLiteral("valnum")), QStringLiteral("1500"));
    EXPECT_GT(Stored(40, entry, QStringLiteral("evikon"), QStringLiteral("valnum")).toInt(), 0);
    EXPECT_TRUE(Stored(40, entry, QStringLiteral("subjec")).startsWith(QStringLiteral("Záloha Lipová")));

    path->Reopen<TFrmievizakMontaz>(220, installation, [&](TFrmievizakMontaz& window) {
        EXPECT_EQ(window.ladresa->text(), Stored(70, customer, QStringLiteral("adresa")));
        ShowPage(*window.PC, window.tsCash);
        ASSERT_EQ(Rows(*window.GrdCash), 1);
        EXPECT_EQ(Cell(*window.GrdCash, 1, 3), Stored(40, entry, QStringLiteral("subjec")));
    });
}

// The page "Úkoly" of an order: the due date's task in the shipped calendar "Zakázky" keeps its
// dates; "Přidat" makes a task for tomorrow named after the window, which opens only once it was
// stored with the order and has an occurrence.
TEST_F(OrderPaths, TheTasksPageAddsAndOpensTheOrdersTasks)
{
    auto& list = OpenOrders();
    const int order = Pick(list, QStringLiteral("subjec"), kPanelOrder);
    const QString caption = QStringLiteral("Zakázka ") + kPanelOrder;
    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& window) {
        EXPECT_EQ(window.windowTitle(), caption);
        ShowPage(*window.PC, window.tsUkoly);
        // The due date's task, made when the demo stored the order.
        ASSERT_EQ(Rows(*window.GrdUkoly), 1);
        EXPECT_EQ(Cell(*window.GrdUkoly, 1, 1), QStringLiteral("Zakázky"));
        ClickRow(*window.GrdUkoly, 1);
        Press(window.bTskEdi);

        Press(window.bTskAdd);
        ASSERT_EQ(Rows(*window.GrdUkoly), 2);
        EXPECT_EQ(Cell(*window.GrdUkoly, 2, 2), QStringLiteral("přidaný úkol"));
        ClickRow(*window.GrdUkoly, 2);
        Press(window.bTskEdi);
        EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Ještě nebyla vygenerována položka úkolu")))
            << errors.last.text.toStdString();
        Ok(window);
    });
    path->Expect<TFrmiCalitm>([&](TFrmiCalitm& task) {
        // It follows the due date: subject, recurrence and dates are the order's.
        EXPECT_FALSE(task.esubjec->isEnabled());
        EXPECT_FALSE(task.PC->isTabVisible(task.PC->indexOf(task.tsOpakovani)));
        EXPECT_FALSE(task.edplatod->isEnabled());
        EXPECT_FALSE(task.etplatdo->isEnabled());
        UserPath::PressCancel(task);
    });
    path->Expect<TFrmiCalitm>([&](TFrmiCalitm& task) {
        EXPECT_EQ(task.esubjec->text(), caption);
        EXPECT_FALSE(task.esubjec->isEnabled());
        EXPECT_FALSE(task.PC->isTabVisible(task.PC->indexOf(task.tsOpakovani)));
        EXPECT_TRUE(task.edplatod->isEnabled()) << "a task of its own keeps its dates free";
        // Storno keeps the task as it was made.
        UserPath::PressCancel(task);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 1);

    const QString added = QStringLiteral("reftyp = 4 AND refeid = %1 AND i_descpt = 'přidaný úkol'").arg(order);
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT i_subjec, %1, %2, usride FROM calitm WHERE ").arg(Day("i_platod"), Day("i_platdo")) + added),
              QStringList{QStringLiteral("%1|%2|%3|%4").arg(caption, Today(1), Today(2)).arg(admin)});
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT %1 FROM calpol o JOIN calitm i ON i.ident = o.calitm WHERE ").arg(Day("o.platod")) + added),
              QStringList{Today(1)});
    // The due date's task is in the calendar the update scripts ship.
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT p.valstr FROM calitm i JOIN parval p ON p.refeid = i.evical AND p.reftbl = 14 "
                                        "JOIN syspar d ON d.ident = p.syspar AND d.typobj = 1000 AND d.nazpar = 'nazkal' "
                                        "WHERE i.reftyp = 4 AND i.refeid = %1 AND i.fldend = 'termin'")
                             .arg(order)),
              QStringList{QStringLiteral("Zakázky")});

    // Opened anew, the task has its occurrence and opens.
    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& window) {
        ShowPage(*window.PC, window.tsUkoly);
        ASSERT_EQ(Rows(*window.GrdUkoly), 2);
        const int row = Cell(*window.GrdUkoly, 1, 2) == QStringLiteral("přidaný úkol") ? 1 : 2;
        EXPECT_FALSE(Cell(*window.GrdUkoly, row, 0).isEmpty()) << "its occurrence's day";
        ClickRow(*window.GrdUkoly, row);
        Press(window.bTskEdi);
        UserPath::PressCancel(window);
    });
    path->Expect<TFrmiCalitm>([&](TFrmiCalitm& task) {
        EXPECT_EQ(task.esubjec->text(), caption);
        EXPECT_TRUE(task.edplatod->isEnabled());
        UserPath::PressCancel(task);
    });
    path->ReopenRecord(4, order);
}

// "Zakázky dl.": a budget order made from the list with a finance line and a draw on it, each in
// its own window; OK of the order stores all three and what is left. A line removed later goes to
// the recycle group with its draw.
TEST_F(OrderPaths, ABudgetOrdersLineAndDrawAreStoredWithItAndRemovedToTheRecycleGroup)
{
    path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Zakázky dl.")});
    auto& list = path->Child<TFrmlWudEvizak>();
    path->Expect<TFrmiBastel>([&](TFrmiBastel& order) {
        TypeInto(order.findChild<QLineEdit*>(QStringLiteral("enazzak")), QStringLiteral("Údržba zeleně – Žďár"));
        ShowPage(*order.PC, order.tsFinance);
        Press(order.bAddLine);
        ASSERT_EQ(Rows(*order.GrdLines), 1);
        ClickRow(*order.GrdLines, 1);
        Press(order.bDraw);
        EXPECT_EQ(order.lzbyfin->text(), QStringLiteral("5000"));
        Ok(order);
    });
    path->Expect<TFrmiZakfin>([&](TFrmiZakfin& line) {
        TypeInto(line.findChild<QLineEdit*>(QStringLiteral("enazpol")), QStringLiteral("Sečení"));
        TypeInto(line.findChild<QLineEdit*>(QStringLiteral("ecelfin")), QStringLiteral("10000"));
        TypeInto(line.findChild<QLineEdit*>(QStringLiteral("epocjed")), QStringLiteral("3"));
        Ok(line);
    });
    path->Expect<TFrmifinodp>([&](TFrmifinodp& draw) {
        // It proposes what is left of the line.
        auto* amount = draw.findChild<QLineEdit*>(QStringLiteral("epocfin"));
        ASSERT_NE(amount, nullptr);
        EXPECT_EQ(amount->text(), QStringLiteral("10000"));
        Retype(amount, QStringLiteral("5000"));
        Retype(draw.findChild<QLineEdit*>(QStringLiteral("ecisfak")), QStringLiteral("FV-2024/17"));
        Ok(draw);
    });
    path->Click(list.bAdd);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    const int order = path->Value(QStringLiteral("SELECT MAX(ident) FROM evizak WHERE typobj = 110")).toInt();
    EXPECT_EQ(Stored(110, order, QStringLiteral("nazzak")), QStringLiteral("Údržba zeleně – Žďár"));
    EXPECT_TRUE(Stored(110, order, QStringLiteral("ciszak")).startsWith(QStringLiteral("Z%1-").arg(CalendarNow().ToDateTime().date().year())));
    EXPECT_EQ(Stored(110, order, QStringLiteral("zbyfin"), QStringLiteral("valnum")), QStringLiteral("5000"));
    const QString line = path->Value(QStringLiteral("SELECT ident FROM zakfin WHERE evizak = %1").arg(order));
    ASSERT_GT(line.toInt(), 0) << line.toStdString();
    EXPECT_EQ(Stored(120, line.toInt(), QStringLiteral("cenjed"), QStringLiteral("valnum")), QStringLiteral("3333,33"));
    EXPECT_EQ(Stored(120, line.toInt(), QStringLiteral("zbyfin"), QStringLiteral("valnum")), QStringLiteral("5000"));
    const QString draw = path->Value(QStringLiteral("SELECT ident FROM finodp WHERE zakfin = %1 AND evizak = %2").arg(line).arg(order));
    ASSERT_GT(draw.toInt(), 0) << draw.toStdString();
    EXPECT_EQ(Stored(125, draw.toInt(), QStringLiteral("pocjed"), QStringLiteral("valnum")), QStringLiteral("1,5"));
    EXPECT_EQ(Stored(125, draw.toInt(), QStringLiteral("cisfak")), QStringLiteral("FV-2024/17"));

    // Opened anew from the list: the line and what is left; "odstranit" and OK take the line and
    // its draw away.
    path->Expect<TFrmiBastel>([&](TFrmiBastel& window) {
        ShowPage(*window.PC, window.tsFinance);
        ASSERT_EQ(Rows(*window.GrdLines), 1);
        EXPECT_EQ(Cell(*window.GrdLines, 1, 0), QStringLiteral("Sečení"));
        EXPECT_EQ(window.lzbyfin->text(), QStringLiteral("5000"));
        ClickRow(*window.GrdLines, 1);
        Press(window.bRemoveLine);
        Ok(window);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    // A removed line goes to the recycle group; its draw stays with it.
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT ident || ':' || sysgrp FROM zakfin WHERE evizak = %1").arg(order)),
              QStringList{line + QStringLiteral(":1")});
    EXPECT_EQ(path->Value(QStringLiteral("SELECT zakfin FROM finodp WHERE ident = %1").arg(draw)), line);
}

// "DHIM": a new card from the list whose supplier is made with "přidat..." in the organisation's
// window; the card stores its number, its dates and the supplier, and its next revision becomes a
// task in the calendar "Zakázky".
TEST_F(OrderPaths, AnAssetCardIsStoredWithTheSupplierMadeForIt)
{
    path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("DHIM")});
    auto& list = path->Child<TFrmlEvihimList>();
    const QDate revision = CalendarNow().ToDateTime().date().addDays(90);
    path->Expect<TFrmiEvihimItem>([&](TFrmiEvihimItem& card) {
        TypeInto(card.findChild<QLineEdit*>(QStringLiteral("enazvyr")), QStringLiteral("Vrtací kladivo"));
        Retype(card.findChild<QLineEdit*>(QStringLiteral("edatkon")), revision.toString(QStringLiteral("d.M.yyyy")));
        Press(card.bAddSupplier);
        EXPECT_EQ(card.eeviorg->currentText(), QStringLiteral("Nářadí Šťastný, s.r.o."));
        Ok(card);
    });
    path->ExpectNamed(Linker().GetItemFormClass(70).Name, [&](QWidget& organisation) {
        TypeInto(organisation.findChild<QLineEdit*>(QStringLiteral("enazfir")), QStringLiteral("Nářadí Šťastný, s.r.o."));
        Ok(organisation);
    });
    path->Click(list.bAdd);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    const int card = path->Value(QStringLiteral("SELECT MAX(ident) FROM evihim")).toInt();
    const int supplier = path->Value(QStringLiteral("SELECT refeid FROM apvorg WHERE valstr = 'Nářadí Šťastný, s.r.o.'")).toInt();
    ASSERT_GT(supplier, 0);
    EXPECT_EQ(Stored(100, card, QStringLiteral("eviorg"), QStringLiteral("valnum")), QString::number(supplier));
    EXPECT_EQ(Stored(100, card, QStringLiteral("nazvyr")), QStringLiteral("Vrtací kladivo"));
    const int year = CalendarNow().ToDateTime().date().year();
    EXPECT_TRUE(Stored(100, card, QStringLiteral("ciskar")).startsWith(QStringLiteral("DHIM-%1-").arg(year)));
    EXPECT_EQ(path->Value(QStringLiteral("SELECT %1 || '|' || %2 FROM parval p JOIN syspar d ON d.ident = p.syspar, "
                                         "parval q JOIN syspar e ON e.ident = q.syspar WHERE p.refeid = %3 AND q.refeid = %3 "
                                         "AND d.typobj = 100 AND d.nazpar = 'datzar' AND e.typobj = 100 AND e.nazpar = 'datrev'")
                              .arg(Day("p.valdat"), Day("q.valdat"))
                              .arg(card)),
              Today(730) + u'|' + Today());
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT p.valstr FROM calitm i JOIN parval p ON p.refeid = i.evical AND p.reftbl = 14 "
                                        "JOIN syspar d ON d.ident = p.syspar AND d.typobj = 1000 AND d.nazpar = 'nazkal' "
                                        "WHERE i.reftyp = 100 AND i.refeid = %1 AND i.fldend = 'datkon'")
                             .arg(card)),
              QStringList{QStringLiteral("Zakázky")});

    path->Reopen<TFrmiEvihimItem>(100, card, [&](TFrmiEvihimItem& window) {
        EXPECT_EQ(window.eeviorg->currentText(), QStringLiteral("Nářadí Šťastný, s.r.o."));
        EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("edatkon"))->text(), revision.toString(QStringLiteral("d.M.yyyy")));
    });
}

// "Zaměstnanci": a folder made under "Servis", a new worker in it (a contact of the own firm), then
// the folder removed with its worker after the question; each change read back from the database
// and from the tree opened anew.
TEST_F(OrderPaths, TheOrganisationTreeMakesFoldersAndWorkersAndRemovesThem)
{
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Zaměstnanci")});
    auto* tree = &path->Child<TFrmlevitre>();
    const int service = path->Value(QStringLiteral("SELECT e.ident FROM evitre e JOIN parval p ON p.refeid = e.ident AND p.reftbl = 14 "
                                                   "JOIN syspar d ON d.ident = p.syspar AND d.typobj = 200 AND d.nazpar = 'nazodd' "
                                                   "WHERE p.valstr = 'Servis'"))
                              .toInt();
    ASSERT_GT(service, 0);
    // Node 1 heads the structure: no removal offered.
    path->Do([&] {
        QTreeWidgetItem* first = tree->Tree->topLevelItem(0)->child(0);
        ASSERT_EQ(TFrmlevitre::NodeOf(first)->Ident(), 1);
        std::unique_ptr<QMenu> menu = tree->BuildPopupMenu(first);
        for (QAction* action : menu->actions())
            EXPECT_NE(action->text(), QStringLiteral("Odstranit"));
    });

    path->Expect<TFrmiEvitre>([&](TFrmiEvitre& folder) {
        TypeInto(folder.enazodd, QStringLiteral("Elektro – Ústí"));
        Ok(folder);
    });
    path->Do([&] { ChooseInMenu(*tree, TreeItem(*tree->Tree, {QStringLiteral("Servis")}), QStringLiteral("Přidat vnořenou složku")); });
    const int folder = path->Value(QStringLiteral("SELECT MAX(ident) FROM evitre WHERE evitre = %1 AND dettyp = 200").arg(service)).toInt();
    ASSERT_GT(folder, 0);
    EXPECT_EQ(Stored(200, folder, QStringLiteral("nazodd")), QStringLiteral("Elektro – Ústí"));

    path->ExpectNamed(Linker().GetItemFormClass(80).Name, [&](QWidget& contact) {
        TypeInto(contact.findChild<QLineEdit*>(QStringLiteral("ejmepri")), QStringLiteral("Řehoř Šimůnek"));
        Ok(contact);
    });
    path->Do([&] {
        ChooseInMenu(*tree, TreeItem(*tree->Tree, {QStringLiteral("Servis"), QStringLiteral("Elektro – Ústí")}),
                     QStringLiteral("Nový pracovník"));
    });
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    const QString worker = path->Value(QStringLiteral("SELECT k.ident || '|' || k.eviorg FROM evitre e JOIN evikon k ON k.ident = e.detide "
                                                      "WHERE e.evitre = %1 AND e.dettyp = 80")
                                           .arg(folder));
    ASSERT_TRUE(worker.endsWith(QStringLiteral("|1"))) << worker.toStdString();
    const int contact = worker.section(u'|', 0, 0).toInt();
    EXPECT_EQ(Stored(80, contact, QStringLiteral("jmepri")), QStringLiteral("Řehoř Šimůnek"));
    EXPECT_EQ(Stored(80, contact, QStringLiteral("typkon"), QStringLiteral("valnum")), QStringLiteral("2"));

    // The tree opened anew shows the worker; the folder's removal asks and takes the worker along.
    path->CloseChild();
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Zaměstnanci")});
    tree = &path->Child<TFrmlevitre>();
    path->Do([&] {
        EXPECT_NE(TreeItem(*tree->Tree, {QStringLiteral("Servis"), QStringLiteral("Elektro – Ústí"), QStringLiteral("Řehoř Šimůnek")}),
                  nullptr);
    });
    ui->answers.push_back(UiAnswer::Yes);
    path->Do([&] {
        ChooseInMenu(*tree, TreeItem(*tree->Tree, {QStringLiteral("Servis"), QStringLiteral("Elektro – Ústí")}),
                     QStringLiteral("Odstranit"));
    });
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_EQ(ui->questions.size(), 1);
    // Removed records go to the recycle group.
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT sysgrp FROM evitre WHERE ident = %1 OR evitre = %1").arg(folder)),
              (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM evikon WHERE ident = %1").arg(contact)), QStringLiteral("1"));
    path->CloseChild();
}

// An installation's diary: "přidat..." on the page "Výkaz", the worker made and chosen in the
// organisation tree with "Vybrat", the hours typed; the row is stored with the installation and removed again
// with "odstranit" (to the recycle group).
TEST_F(OrderPaths, AnInstallationsDiaryRowTakesTheWorkerPickedInTheTree)
{
    path->ExpectNamed(QStringLiteral("TFrmlParqry"), UserPath::PressOk);
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Montáže")});
    auto& list = path->Child<TFrmlRQMmontaz>();
    const int installation = Pick(list, QStringLiteral("adruli"), QStringLiteral("Lipová"));
    const int rowsBefore = Count(QStringLiteral("SELECT COUNT(*) FROM evimon WHERE evizak = %1").arg(installation));
    int worker = 0;
    QString workerName;
    path->Expect<TFrmievizakMontaz>([&](TFrmievizakMontaz& window) {
        ShowPage(*window.PC, window.tsDiary);
        Press(window.findChild<QPushButton*>(QStringLiteral("bAddRow")));
        ASSERT_EQ(Rows(*window.GrdDiary), rowsBefore + 1);
        EXPECT_EQ(Cell(*window.GrdDiary, rowsBefore + 1, 1), workerName);
        Ok(window);
    });
    path->Expect<TFrmiEvimon>([&](TFrmiEvimon& row) {
        Press(row.bPickWorker);
        EXPECT_EQ(row.eevikon->currentText(), workerName);
        Retype(row.findChild<QLineEdit*>(QStringLiteral("epochod")), QStringLiteral("6,5"));
        Ok(row);
    });
    path->Expect<TFrmlevitre>([&](TFrmlevitre& tree) {
        // A new worker made in the tree, then chosen.
        ChooseInMenu(tree, TreeItem(*tree.Tree, {QStringLiteral("Vedení")}), QStringLiteral("Nový pracovník"));
        QTreeWidgetItem* item = TreeItem(*tree.Tree, {QStringLiteral("Vedení"), QStringLiteral("Řehoř Šimůnek")});
        ASSERT_NE(item, nullptr);
        tree.Tree->setCurrentItem(item);
        emit tree.Tree->itemClicked(item, 0);
        worker = TFrmlevitre::NodeOf(item)->GetDetailIdent();
        workerName = item->text(0);
        tree.actSelect->trigger();
    });
    path->ExpectNamed(Linker().GetItemFormClass(80).Name, [&](QWidget& contact) {
        TypeInto(contact.findChild<QLineEdit*>(QStringLiteral("ejmepri")), QStringLiteral("Řehoř Šimůnek"));
        Ok(contact);
    });
    ui->answers.push_back(UiAnswer::No); // no colour
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    ASSERT_GT(worker, 0);
    const int row = path->Value(QStringLiteral("SELECT MAX(ident) FROM evimon WHERE evizak = %1").arg(installation)).toInt();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM evimon WHERE evizak = %1").arg(installation)), rowsBefore + 1);
    EXPECT_EQ(Stored(240, row, QStringLiteral("evikon"), QStringLiteral("valnum")), QString::number(worker));
    EXPECT_EQ(Stored(240, row, QStringLiteral("pochod"), QStringLiteral("valnum")), QStringLiteral("6,5"));

    path->Expect<TFrmievizakMontaz>([&](TFrmievizakMontaz& window) {
        ShowPage(*window.PC, window.tsDiary);
        ASSERT_EQ(Rows(*window.GrdDiary), rowsBefore + 1);
        ClickRow(*window.GrdDiary, rowsBefore + 1);
        EXPECT_EQ(Cell(*window.GrdDiary, rowsBefore + 1, 1), workerName);
        Press(window.findChild<QPushButton*>(QStringLiteral("bRemoveRow")));
        Ok(window);
    });
    ui->answers.push_back(UiAnswer::No);
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    // Removed rows go to the recycle group.
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM evimon WHERE ident = %1").arg(row)), QStringLiteral("1"));
}

// A work report's own links and workers: from an order's "Vykaz", another order found by its
// number and a worker chosen in "určeno pro:", stored with the report; "Zakázka" in "Výkaz práce"
// opens a linked order, whose change is stored.
TEST_F(OrderPaths, AWorkReportLinksTheOrdersAndWorkersChosenInIt)
{
    auto& list = OpenOrders();
    const int first = Pick(list, QStringLiteral("subjec"), kExpenseOrder);
    const int second = path->Value(QStringLiteral("SELECT MIN(ident) FROM evizak WHERE typobj = 4 AND ident <> %1").arg(first)).toInt();
    const QString secondNumber = Stored(4, second, QStringLiteral("ciszak"));
    ASSERT_FALSE(secondNumber.isEmpty());
    QString workerName;
    path->Expect<TFrmipaymen>([&](TFrmipaymen& report) {
        TypeInto(report.enazpol, QStringLiteral("Montáž plachet"));
        TypeInto(report.eciszak, secondNumber);
        Press(report.btnZakazka);
        EXPECT_EQ(report.GrdZakazky->rowCount(), 2);
        ASSERT_GT(report.cUsride->count(), 1);
        workerName = report.cUsride->itemText(1);
        FocusOn(report.cUsride);
        QTest::keyClick(report.cUsride, Qt::Key_Down);
        EXPECT_EQ(report.GrdUsers->rowCount(), 1);
        Ok(report);
    });
    path->Trigger(list.actVykaz);
    path->CloseChild();
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();

    const int report = path->Value(QStringLiteral("SELECT MAX(ident) FROM paymen")).toInt();
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT typobj || ':' || refeid FROM payzak WHERE paymen = %1 ORDER BY refeid").arg(report)),
              (QStringList{QStringLiteral("4:%1").arg(std::min(first, second)), QStringLiteral("4:%1").arg(std::max(first, second))}));
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT u.realna FROM payusr p JOIN usride u ON u.ident = p.usride WHERE p.paymen = %1").arg(report)),
              QStringList{workerName});

    path->Expect<TFrmChoseUsride>(UserPath::PressOk);
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Výkaz práce")});
    auto& reports = path->Child<TFrmlpaymen>();
    ASSERT_TRUE(PickReport(reports, report)) << "the report is not in the day's list";
    ASSERT_EQ(reports.GrdLinks->rowCount(), 2);
    path->Do([&] { reports.GrdLinks->setCurrentCell(0, 0); });
    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& order) {
        Retype(order.findChild<QLineEdit*>(QStringLiteral("ezadcis")), QStringLiteral("OBJ-Ř/9"));
        Ok(order);
    });
    path->Trigger(reports.actZakazka);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_EQ(Stored(4, std::min(first, second), QStringLiteral("zadcis")), QStringLiteral("OBJ-Ř/9"));
}

// "Odstranit" on the page "Úkoly": the task added to an order and stored with it goes to the recycle
// group without its occurrences.
TEST_F(OrderPaths, TheTasksPageRemovesATaskToTheRecycleGroup)
{
    auto& list = OpenOrders();
    const int order = Pick(list, QStringLiteral("subjec"), kExpenseOrder);
    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& window) {
        ShowPage(*window.PC, window.tsUkoly);
        Press(window.bTskAdd);
        Ok(window);
    });
    path->Expect<TFrmiCalitm>([&](TFrmiCalitm& task) { Ok(task); });
    path->Click(list.bEdit);
    const QString added = QStringLiteral("reftyp = 4 AND refeid = %1 AND i_descpt = 'přidaný úkol'").arg(order);
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE ") + added), 1);
    const int tasks = Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE reftyp = 4 AND refeid = %1").arg(order));

    path->Expect<TFrmiEvizak_tarvesco>([&](TFrmiEvizak_tarvesco& window) {
        ShowPage(*window.PC, window.tsUkoly);
        ASSERT_EQ(Rows(*window.GrdUkoly), tasks);
        int row = 0;
        for (int i = 1; i <= tasks && row == 0; ++i) {
            if (Cell(*window.GrdUkoly, i, 2) == QStringLiteral("přidaný úkol"))
                row = i;
        }
        ASSERT_GT(row, 0);
        ClickRow(*window.GrdUkoly, row);
        Press(window.bTskDel);
        Ok(window);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    // The task goes to the recycle group, its occurrences are gone.
    EXPECT_EQ(path->Rows(QStringLiteral("SELECT sysgrp FROM calitm WHERE ") + added), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol o JOIN calitm i ON i.ident = o.calitm WHERE ") + added), 0);
}

} // namespace
