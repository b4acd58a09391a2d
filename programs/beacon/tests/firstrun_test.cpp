// The first run on a database as beacon-mkdb makes it: the own organisation's row is there without
// a name, so the main window's first show says that the program runs for the first time and opens
// the firm's data; the next start does not ask again, and the first organisation a user enters is
// an organisation of its own, never the own firm.
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/organisations.h"
#include "shell/forms/filterdialogs.h"
#include "shell/forms/frmlparams.h"
#include "programfixture.h"

#include <QLineEdit>
#include <QTest>

using namespace beacon;
using programtest::ClientOfTheProgram;
using shelltest::UserPath;

namespace {

const QString kFirstRun = QStringLiteral("Jedná se o první spuštění programu.\r\nNastavte údaje o Vaší firmě.");

void TypeName(QWidget& form, const QString& text)
{
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("enazfir"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class FirstRun : public ClientOfTheProgram
{
protected:
    bool NamesOwnFirm() const override { return false; }

    void BeforeShow() override
    {
        // The first show: the message, then the own organisation in its record dialog.
        path->Expect<TFrmieviorg>([](TFrmieviorg& dialog) {
            TypeName(dialog, QStringLiteral("Stavebniny Dvořák s.r.o."));
            UserPath::PressOk(dialog);
        });
    }

    QString StoredName(int organisation) const
    {
        return path->Value(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=7 AND syspar=150 AND refeid=%1").arg(organisation));
    }
};

TEST_F(FirstRun, AsksForTheFirmOnceStoresItAndKeepsTheFirstNewOrganisationApart)
{
    EXPECT_EQ(ui->messages, QStringList{kFirstRun});
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_EQ(StoredName(Organisation::OwnIdent), QStringLiteral("Stavebniny Dvořák s.r.o."));
    EXPECT_EQ(Global().GetSetting(QStringLiteral("company")), QStringLiteral("Stavebniny Dvořák s.r.o."));

    // The next start on the database (nothing of the first one cached) asks nothing.
    window->MdiArea()->closeAllSubWindows();
    window.reset();
    Global().Lists().Clear();
    ui->messages.clear();
    window = std::make_unique<TFrmmTarvesco>(Global());
    path = std::make_unique<UserPath>(*window, [this] { return Open(); });
    window->ApplyLogin();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    path->Do([] { QCoreApplication::processEvents(); });
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();

    // The user's first organisation, entered in the organisations' list.
    path->Expect<TFrmlParqry>(UserPath::PressOk);
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Organizace")});
    auto& list = path->Child<TFrmleviorg>();
    path->Expect<TFrmieviorg>([](TFrmieviorg& dialog) {
        TypeName(dialog, QStringLiteral("Odběratel Kříž a syn"));
        UserPath::PressOk(dialog);
    });
    path->Click(list.bAdd);
    const QStringList organisations = path->Rows(QStringLiteral("SELECT o.ident, p.valstr FROM eviorg o LEFT JOIN parval p "
                                                                "ON p.reftbl=7 AND p.refeid=o.ident AND p.syspar=150 ORDER BY o.ident"));
    ASSERT_EQ(organisations.size(), 2) << organisations.join(u'\n').toStdString();
    EXPECT_EQ(organisations[0], QStringLiteral("1|Stavebniny Dvořák s.r.o."));
    EXPECT_NE(organisations[1].section(u'|', 0, 0).toInt(), Organisation::OwnIdent);
    EXPECT_EQ(organisations[1].section(u'|', 1), QStringLiteral("Odběratel Kříž a syn"));

    // Opened anew, the own firm is the one the first run stored, in the dialog and as the name the
    // client reads.
    path->Reopen<TFrmieviorg>(70, Organisation::OwnIdent, [](TFrmieviorg& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("enazfir"))->text(), QStringLiteral("Stavebniny Dvořák s.r.o."));
    });
    Global().Lists().Clear();
    EXPECT_EQ(Global().OwnOrganisationName(), QStringLiteral("Stavebniny Dvořák s.r.o."));
}

} // namespace
