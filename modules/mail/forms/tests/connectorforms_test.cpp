// The connector dialog against dovecot and aiosmtpd on loopback: the login tests show the
// outcome and, when refused, the server's own answer; a typed password replaces the stored one and
// no password reaches the log.
#include "modules/mail/forms/connectorforms.h"

#include "modules/mail/records/tests/mailfixture.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"

#include <QLineEdit>

using namespace beacon;

namespace {

class ConnectorFormsTest : public mailtest::MailFixture
{
protected:
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
};

TEST_F(ConnectorFormsTest, TheLoginTestsShowTheOutcomeAndTheServersRefusal)
{
    std::unique_ptr<TQDMconpopItem> connector = SaveConnector();
    connector->BeginEdit();
    TFrmiConpop form;
    form.SetItem(connector.get());
    EXPECT_TRUE(form.epasswd->text().isEmpty()) << "the stored password is never shown";

    form.actTestExecute();
    form.actTestSMTPExecute();
    EXPECT_EQ(ui->messages, (QStringList{QStringLiteral("Připojení proběhlo v pořádku"), QStringLiteral("Připojení proběhlo v pořádku")}));

    ui->messages.clear();
    form.epasswd->setText(QStringLiteral("spatne-heslo-42"));
    emit form.epasswd->textEdited(form.epasswd->text());
    form.actTestExecute();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].startsWith(QStringLiteral("Chybné připojení: "))) << ui->messages[0].toStdString();
    EXPECT_GT(ui->messages[0].size(), QStringLiteral("Chybné připojení: ").size()) << "the server's answer follows";
    EXPECT_EQ(connector->Text(QStringLiteral("passwd")), QStringLiteral("spatne-heslo-42"));

    const QString log = LogLines().join(u'\n');
    EXPECT_FALSE(log.contains(QStringLiteral("spatne-heslo-42")));
    EXPECT_FALSE(log.contains(mailtest::Env("BEACON_POP3_PASSWORD")));
    EXPECT_TRUE(log.contains(QStringLiteral("Chybné připojení")));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
