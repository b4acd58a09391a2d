// The mail connectors as an administrator keeps them: "Systém" > "POP3 konektory", the list's
// buttons and the connector's window to its OK; the stored rows read back and the connector
// opened anew. The passwords typed are stored, and never in the history of values.
#include "programpathfixture.h"

#include "modules/mail/forms/connectorforms.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QLineEdit>

using namespace beacon;
using namespace beacon::pathtest;

namespace {


// Adds nothing of its own: the database, the user path, the error count and the staff constants
// all come from FirmPathTest.
class ConnectorPaths : public FirmPathTest
{
};

TEST_F(ConnectorPaths, AConnectorIsAddedEditedAndDeletedWithItsPasswordsKeptOutOfTheHistory)
{
    path->Menu({QStringLiteral("Systém"), QStringLiteral("POP3 konektory")});
    auto& list = path->Child<TFrmlconpop>();
    // Expect queues what the next connector window does, so it must come before the click on
    // "přidat" that opens that window.
    path->Expect<TFrmiConpop>([](TFrmiConpop& window) {
        // A new connector starts with the POP3 port 110 already filled in.
        EXPECT_EQ(window.esrvprt->text(), QStringLiteral("110"));
        UserPath::Type(*window.enazcon, QStringLiteral("Pošta Jany"));
        UserPath::Type(*window.esrvnam, QStringLiteral("pop.beacon.example"));
        UserPath::Type(*window.eusrnam, QStringLiteral("jana"));
        UserPath::Type(*window.epasswd, QStringLiteral("Tajné-heslo-1"));
        // Picking kOwnStaff is what stores m_staff as "evikon", checked below.
        UserPath::Choose(*window.eevikon, kOwnStaff);
        UserPath::Choose(*window.eactive, QStringLiteral("ano"));
        // The SMTP fields sit on their own tab, which is brought forward first, as a user would.
        window.PC->setCurrentWidget(window.tsSmtp);
        UserPath::Type(*window.esmtsrv, QStringLiteral("smtp.beacon.example"));
        UserPath::Type(*window.esmtpwd, QStringLiteral("Tajné-heslo-2"));
        UserPath::PressOk(window);
    });
    path->Click(list.bAdd);

    // The largest ident is the connector just added, because the table is read right after the
    // add.
    const int connector = Number(QStringLiteral("SELECT MAX(ident) FROM conpop"));
    ASSERT_GT(connector, 0);
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("nazcon")), QStringLiteral("Pošta Jany"));
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("srvnam")), QStringLiteral("pop.beacon.example"));
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("passwd")), QStringLiteral("Tajné-heslo-1"));
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("smtpwd")), QStringLiteral("Tajné-heslo-2"));
    EXPECT_EQ(StoredNumber(kConnectorCode, connector, QStringLiteral("evikon")), m_staff);
    // The choice "ano" is stored as 1.
    EXPECT_EQ(StoredNumber(kConnectorCode, connector, QStringLiteral("active")), 1);

    // Row 1 is the only connector, so "upravit" and later "odstranit" both act on the one added
    // here.
    list.GrdMain->SetActiveRow(1);
    path->Expect<TFrmiConpop>([](TFrmiConpop& window) {
        // The edit window opens with an empty password field even though one is stored.
        EXPECT_TRUE(window.epasswd->text().isEmpty()) << "a stored password is never shown";
        UserPath::Type(*window.esrvnam, QStringLiteral("pop3.beacon.example"));
        UserPath::Type(*window.epasswd, QStringLiteral("Nové-heslo"));
        UserPath::PressOk(window);
    });
    path->Click(list.bEdit);
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("srvnam")), QStringLiteral("pop3.beacon.example"));
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("passwd")), QStringLiteral("Nové-heslo"));
    // The SMTP password was left empty in this edit, so the stored one must stay unchanged.
    EXPECT_EQ(Stored(kConnectorCode, connector, QStringLiteral("smtpwd")), QStringLiteral("Tajné-heslo-2")) << "an empty edit keeps it";
    // The history of the passwords says that they changed, never what they are.
    for (const QString& value : path->Rows(QStringLiteral("SELECT l.newval FROM parlog l JOIN parval v ON v.ident=l.parval"
                                                          " WHERE v.reftbl=10 AND v.syspar IN (264, 276)")))
        EXPECT_FALSE(value.contains(QStringLiteral("heslo"), Qt::CaseInsensitive)) << value.toStdString();
    // Reopen loads the stored connector into a new window, to check what reads back rather than
    // what was typed.
    path->Reopen<TFrmiConpop>(91, connector, [](TFrmiConpop& window) {
        EXPECT_EQ(window.esrvnam->text(), QStringLiteral("pop3.beacon.example"));
        EXPECT_EQ(window.eevikon->currentText(), kOwnStaff);
    });

    list.GrdMain->SetActiveRow(1);
    path->Click(list.bDelete);
    // The row still exists after "odstranit"; deleting only sets its sysgrp to 1.
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM conpop WHERE ident=%1").arg(connector)), QStringLiteral("1"));
    // Nothing along the whole path may have reported an error.
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
