#pragma once
// The mail tests' world: a copy of the schema template with the own firm and its staff member Jana
// (the connector's owner), a test context that keeps the log, the dovecot mailbox of a user of the
// test's own (a maildir the test fills) and the aiosmtpd spool, both started by
// scripts/services.d/mail.sh, and connectors pointed at them.
#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "base/formatsettings.h"
#include "records/storedfiles.h"
#include "testing/embeddeddatabase.h"
#include "testing/programrun.h"
#include "testing/testcontext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace beacon::mailtest {

inline QString Env(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        ADD_FAILURE() << name << " is not set: start the test services (scripts/services.sh start BUILD)";
    return value;
}

inline QString Python()
{
    return QStringLiteral(BEACON_SYSTEM_PYTHON);
}

inline QString TestScript(const char* name)
{
    return QStringLiteral(BEACON_MAIL_TEST_DIR "/") + QLatin1String(name);
}

class MailFixture : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        m_context.user = 0; // the service: nobody logged in
        m_user = QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto organisations = NewSQLObject<TQDMeviorgList>();
        organisations->SetModel(m_model.get());
        auto own = NewRecord<TQDMeviorgItem>(*m_model);
        own->BeginEdit();
        own->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Beacon Demo s.r.o."));
        own->EndEdit();
        own->Save();
        ASSERT_EQ(own->Ident(), Organisation::OwnIdent);
        m_jana = AddContact(Organisation::OwnIdent, QStringLiteral("Jana Dvořáková"),
                            QStringLiteral("Jana Dvořáková <jana.dvorakova@beacon-demo.example>"));
    }

    template <class Item>
    static std::unique_ptr<Item> NewRecord(TZelDBModel& connection)
    {
        auto record = NewSQLObject<Item>();
        record->SetModel(&connection);
        record->SetNew(true);
        record->InitNew();
        return record;
    }

    int AddContact(int organisation, const QString& name, const QString& email)
    {
        auto contact = NewRecord<TQDMevikonItem>(*m_model);
        contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(organisation);
        contact->BeginEdit();
        contact->ParamByName(QStringLiteral("jmepri"))->SetText(name);
        contact->ParamByName(QStringLiteral("firema"))->SetText(email);
        contact->EndEdit();
        contact->Save();
        return contact->Ident();
    }

    // A connector of Jana's on the test's mailbox and the SMTP sink, saved.
    std::unique_ptr<TQDMconpopItem> SaveConnector(const std::map<QString, QString>& changes = {})
    {
        std::map<QString, QString> values = {
            {QStringLiteral("nazcon"), QStringLiteral("Pošta Jany")},
            {QStringLiteral("srvnam"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("srvprt"), Env("BEACON_POP3_PORT")},
            {QStringLiteral("usrnam"), m_user},
            {QStringLiteral("passwd"), Env("BEACON_POP3_PASSWORD")},
            {QStringLiteral("smtsrv"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("smtprt"), Env("BEACON_SMTP_PORT")},
            {QStringLiteral("smtlog"), Env("BEACON_SMTP_USER")},
            {QStringLiteral("smtpwd"), Env("BEACON_SMTP_PASSWORD")},
            {QStringLiteral("selfsg"), QStringLiteral("ano")}, // the test servers' certificate is self-signed
        };
        for (const auto& [name, text] : changes)
            values[name] = text;
        auto connector = NewRecord<TQDMconpopItem>(*m_model);
        connector->BeginEdit();
        connector->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(m_jana);
        for (const auto& [name, text] : values)
            connector->ParamByName(name)->SetText(text);
        connector->EndEdit();
        connector->Save();
        return connector;
    }

    static void Set(TQDMconpopItem& connector, const QString& name, const QString& text)
    {
        connector.BeginEdit();
        connector.ParamByName(name)->SetText(text);
        connector.EndEdit();
        connector.Save();
    }

    // The test user's maildir folder ("new" by default), made on first use.
    QString Maildir(const char* sub = "new") const
    {
        const QString root = Env("BEACON_POP3_MAILROOT") + u'/' + m_user + QStringLiteral("/Maildir");
        for (const char* folder : {"new", "cur", "tmp"})
            MakeFolder(root + u'/' + QLatin1String(folder));
        return root + u'/' + QLatin1String(sub);
    }

    void Deliver(const QString& name, const QByteArray& message) const
    {
        const QString path = Maildir() + u'/' + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(message);
        file.close();
        GiveToMailServer(path, 0666);
    }

    // Messages left in the mailbox.
    int MailboxCount() const
    {
        return static_cast<int>(QDir(Maildir("new")).entryList(QDir::Files).size()
                                + QDir(Maildir("cur")).entryList(QDir::Files).size());
    }

    QStringList LogLines() const { return m_context.log; }

    std::function<void(const QString&)> LogTo()
    {
        return [this](const QString& line) { m_context.WriteLog(line); };
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    QString m_user;
    int m_jana = 0;

private:
    // The mail server runs as another user when the tests run as root.
    static void GiveToMailServer(const QString& path, mode_t mode)
    {
        ::chmod(path.toLocal8Bit().constData(), mode);
        const uid_t uid = static_cast<uid_t>(qEnvironmentVariableIntValue("BEACON_POP3_MAILUID"));
        if (::geteuid() == 0 && uid > 0)
            [[maybe_unused]] const int ignored = ::chown(path.toLocal8Bit().constData(), uid, uid);
    }
    static void MakeFolder(const QString& path)
    {
        QString sofar;
        const QString root = Env("BEACON_POP3_MAILROOT");
        QDir().mkpath(path);
        for (QString folder = path; folder.startsWith(root) && folder != root; folder = QFileInfo(folder).path())
            GiveToMailServer(folder, 0777);
    }
};

inline QJsonObject ReadJson(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace beacon::mailtest
