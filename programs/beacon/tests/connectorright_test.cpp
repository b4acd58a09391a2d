// The mail connectors are an administrator's: "POP3 konektory" is neither shown nor enabled for a
// user without the administration right, and a connector is stored only while the user still
// holds it (the right is asked for again when the dialog's OK stores it).
#include "modules/mail/forms/connectorforms.h"
#include "shell/controls/paramcontrols.h"
#include "programfixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace beacon;
using programtest::ClientOfTheProgram;
using shelltest::UserPath;

namespace {

constexpr std::uint32_t kAdministration = 1u << 4;

class ConnectorRight : public ClientOfTheProgram
{
protected:
    // The logged-in user keeps his rights but the administration one (another administrator
    // lowered his level while he works).
    void LoseAdministration()
    {
        Global().SetCurrentUser(Global().CurrentUserIdent(), Global().CurrentUserLoginName(),
                                Global().RightsMask() & ~kAdministration);
    }

    QAction* Pop3Item() const
    {
        for (QAction* menu : window->menuBar()->actions()) {
            if (menu->text() != QStringLiteral("Systém"))
                continue;
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == QStringLiteral("POP3 konektory"))
                    return item;
            }
        }
        return nullptr;
    }

    int Connectors() const { return path->Value(QStringLiteral("SELECT COUNT(*) FROM conpop")).toInt(); }
};

TEST_F(ConnectorRight, TheMenuItemIsAnAdministratorsOnly)
{
    QAction* item = Pop3Item();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());

    // Without the right the menu "Systém" shows no such item and it cannot be chosen; a connector
    // window opened before is refused at its save (the next test).
    LoseAdministration();
    window->ApplyLogin();
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(item->isEnabled());

    // The right given back: the item is there again.
    Global().SetCurrentUser(Global().CurrentUserIdent(), Global().CurrentUserLoginName(), Global().RightsMask() | kAdministration);
    window->ApplyLogin();
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
}

TEST_F(ConnectorRight, AConnectorIsStoredOnlyWhileTheUserAdministers)
{
    path->Menu({QStringLiteral("Systém"), QStringLiteral("POP3 konektory")});
    auto& list = path->Child<TFrmlconpop>();
    const auto typeName = [](TFrmiConpop& dialog, const QString& name) {
        dialog.enazcon->setFocus();
        dialog.enazcon->selectAll();
        for (QChar c : name)
            QTest::sendKeyEvent(QTest::Click, dialog.enazcon, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };

    // The right lost while the list is open: OK refuses and stores nothing; Storno leaves.
    LoseAdministration();
    ui->messages.clear();
    path->Expect<TFrmiConpop>([&](TFrmiConpop& dialog) {
        typeName(dialog, QStringLiteral("Pošta účtárny"));
        UserPath::PressOk(dialog);
        EXPECT_TRUE(dialog.isVisible()) << "the refused dialog stays open with its text";
        UserPath::PressCancel(dialog);
    });
    path->Click(list.bAdd);
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Tato akce je vyhrazena správci.")});
    EXPECT_EQ(Connectors(), 0);

    // With the right again the same path stores the connector, and it reads back in a new dialog.
    window->ApplyLogin();
    Global().SetCurrentUser(Global().CurrentUserIdent(), Global().CurrentUserLoginName(), Global().RightsMask() | kAdministration);
    path->Expect<TFrmiConpop>([&](TFrmiConpop& dialog) {
        typeName(dialog, QStringLiteral("Pošta účtárny"));
        UserPath::PressOk(dialog);
    });
    path->Click(list.bAdd);
    ASSERT_EQ(Connectors(), 1) << ui->messages.join(u'\n').toStdString();
    const int ident = path->Value(QStringLiteral("SELECT MAX(ident) FROM conpop")).toInt();
    path->Reopen<TFrmiConpop>(91, ident, [](TFrmiConpop& dialog) { EXPECT_EQ(dialog.enazcon->text(), QStringLiteral("Pošta účtárny")); });
}

} // namespace
