// The module tool bar's drop-down arrows: a button gets one when its menu has something to choose
// (the invoice actions, the saved queries of its type), the arrow opens that menu and the button
// is not left drawn pressed; a button with nothing to choose has no arrow and runs its action.
#include "modules/organizations/forms/organisationforms.h"
#include "shell/forms/filterdialogs.h"
#include "programfixture.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace beacon;
using programtest::ClientOfTheProgram;
using shelltest::UserPath;

namespace {

class ModuleToolBar : public ClientOfTheProgram
{
protected:
    void BeforeLogin(TLNVGlobal& global) override
    {
        ClientOfTheProgram::BeforeLogin(global);
        // A saved query of the organisations, offered by their button.
        Exec(QStringLiteral("INSERT INTO grpqry (ident, reftbl, nazqry, typobj) VALUES (GEN_ID(GEN_GRPQRY, 1), -1, 'Všechny firmy', 70)"));
    }

    QToolButton& Button(int objectType) const
    {
        auto* button = window->findChild<QToolButton*>(QStringLiteral("mButton%1").arg(objectType));
        if (!button)
            throw std::logic_error("no tool button of the type");
        return *button;
    }

    // The texts of the menu the button's arrow opens; the item named `choose` is chosen in it
    // (none: the menu is closed).
    QStringList OpenArrow(QToolButton& button, const QString& choose = QString())
    {
        QStringList texts;
        path->Do([&] {
            QTimer::singleShot(50, window.get(), [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                QAction* chosen = nullptr;
                for (QAction* item : menu->actions()) {
                    if (item->isSeparator())
                        continue;
                    texts << item->text();
                    if (item->text() == choose)
                        chosen = item;
                }
                menu->close();
                if (chosen)
                    QTimer::singleShot(0, chosen, &QAction::trigger);
            });
            button.showMenu();
            QCoreApplication::processEvents();
        });
        return texts;
    }
};

TEST_F(ModuleToolBar, AnArrowOpensItsMenuAndLeavesTheButtonUp)
{
    // The invoices: the two new invoices; chosen, the record dialog comes.
    QToolButton& invoices = Button(50);
    ASSERT_NE(invoices.menu(), nullptr);
    EXPECT_EQ(invoices.popupMode(), QToolButton::MenuButtonPopup);
    path->ExpectNamed(QStringLiteral("TFrmievifak"), UserPath::PressCancel);
    EXPECT_EQ(OpenArrow(invoices, QStringLiteral("Nová přijatá faktura")),
              (QStringList{QStringLiteral("Nová vydaná faktura"), QStringLiteral("Nová přijatá faktura")}));
    EXPECT_FALSE(invoices.isDown());

    // The organisations: their saved query, which opens their list.
    QToolButton& organisations = Button(70);
    ASSERT_NE(organisations.menu(), nullptr);
    EXPECT_EQ(OpenArrow(organisations, QStringLiteral("Všechny firmy")), QStringList{QStringLiteral("Všechny firmy")});
    EXPECT_FALSE(organisations.isDown());
    path->Child<TFrmleviorg>();
    path->CloseChild();

    // The letters have no saved query: no arrow, and the button runs its action.
    QToolButton& letters = Button(90);
    EXPECT_EQ(letters.menu(), nullptr);
    EXPECT_NE(letters.popupMode(), QToolButton::MenuButtonPopup);
    path->Expect<TFrmlParqry>(UserPath::PressCancel);
    path->ToolButton(90);
    EXPECT_FALSE(letters.isDown());
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
