#pragma once
// The mail tests' world: a copy of the schema template with the own firm and its staff member Jana
// (the connector's owner), a test context that keeps the log, the dovecot mailbox of a user of the
// test's own and the aiosmtpd spool, both started by scripts/services.d/mail.sh, and connectors
// pointed at them.
#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "base/formatsettings.h"
#include "records/storedfiles.h"
#include "testing/embeddeddatabase.h"
#include "testing/programrun.h"
#include "testing/testcontext.h"

#include "mailtestservers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace beacon::mailtest {

inline QString Env(const char* name)
{
    return ServiceVariable(name);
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
        m_mailbox = std::make_unique<TestMailbox>(QStringLiteral("t"));
        m_user = m_mailbox->User();
        auto organisations = NewSQLObject<TQDMeviorgList>();
        organisations->SetModel(m_model.get());
        // The own firm, organisation 1 of every new database, gets its name.
        auto own = NewSQLObject<TQDMeviorgItem>();
        own->SetModel(m_model.get());
        own->LoadById(Organisation::OwnIdent);
        own->BeginEdit();
        own->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Beacon Demo s.r.o."));
        own->EndEdit();
        own->Save();
        ASSERT_EQ(own->Ident(), Organisation::OwnIdent);
        m_jana = AddContact(Organisation::OwnIdent, QStringLiteral("Jana Dvořáková"),
                            QStringLiteral("Jana Dvořáková <jana.dvorakova@beacon-demo.example>"));
    }

    int AddContact(int organisation, const QString& name, const QString& email)
    {
        auto contact = NewRecordOn<TQDMevikonItem>(*m_model);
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
        auto connector = NewRecordOn<TQDMconpopItem>(*m_model);
        connector->BeginEdit();
        connector->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(m_jana);
        for (const auto& [name, text] : values)
            connector->ParamByName(name)->SetText(text);
        connector->EndEdit();
        connector->Save();
        return connector;
    }

    // An e-mail of Jana's (or of the staff member given) to the contact, labelled to send, saved;
    // `organisation` 0 leaves the row's organisation empty.
    std::unique_ptr<TQDMeviposItem> QueueEmail(int contact, int organisation, const QString& subject, const QString& body,
                                               const QList<std::pair<QString, QByteArray>>& files = {}, int staff = 0)
    {
        if (staff <= 0)
            staff = m_jana;
        auto row = NewRecordOn<TQDMeviposItem>(*m_model);
        row->BeginEdit();
        const auto number = [&](const char* name, int value) { row->ParamByName(QLatin1String(name))->GetValueField()->SetAsInteger(value); };
        number("drupos", Correspondence::KindEmail);
        number("stitek", Correspondence::LabelToSend);
        number("owner", staff);
        number("prijem", staff);
        number("odesla", contact);
        if (organisation > 0)
            number("evifir", organisation);
        row->ParamByName(QStringLiteral("subjec"))->SetText(subject);
        row->ParamByName(QStringLiteral("descpt"))->SetText(body);
        for (const auto& [name, bytes] : files)
            row->GetFiles().AddFromBytes(1, name, bytes, QDateTime::currentDateTime());
        row->EndEdit();
        row->Save();
        return row;
    }

    static void Set(TQDMconpopItem& connector, const QString& name, const QString& text)
    {
        connector.BeginEdit();
        connector.ParamByName(name)->SetText(text);
        connector.EndEdit();
        connector.Save();
    }

    void Deliver(const QString& name, const QByteArray& message) const { m_mailbox->Deliver(name, message); }

    // Messages left in the mailbox.
    int MailboxCount() const { return m_mailbox->Count(); }

    QStringList LogLines() const { return m_context.log; }

    std::function<void(const QString&)> LogTo()
    {
        return [this](const QString& line) { m_context.WriteLog(line); };
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    std::unique_ptr<TestMailbox> m_mailbox;
    QString m_user;
    int m_jana = 0;
};

inline QJsonObject ReadJson(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace beacon::mailtest
