// One service with four connectors under load: each imports a mailbox of its own while its SMTP
// thread sends the letters its owner queued, 400 messages from 150 senders none of whom is a
// contact yet, most of them writing to several of the mailboxes, so that the imports meet the same
// new senders at the same moments. Every message is stored once, every sender gets one contact
// under one organisation of e-mail contacts, nothing is given up, every letter goes once, and the
// program ends with 0. Run once with the program built with ThreadSanitizer (docs/testing.md).
#include "serviceprogramfixture.h"

#include "paramrecords/paramservices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace beacon;
using namespace beacon::mailtest;
using namespace beacon::servicetest;

namespace {

constexpr int kConnectors = 4;
constexpr int kPerMailbox = 100;
constexpr int kSenders = 150;
constexpr int kLetters = 10;

class ServiceStressTest : public ServiceProgramTest
{
};

TEST_F(ServiceStressTest, FourConnectorsImportAndSendAtOnce)
{
    std::vector<std::unique_ptr<TestMailbox>> mailboxes;
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    QStringList recipients;
    // The records made here share one reading of the definitions, gone before the database is
    // handed over.
    auto services = std::make_unique<TThreadParamServices>();
    for (int c = 0; c < kConnectors; ++c) {
        mailboxes.push_back(std::make_unique<TestMailbox>(QStringLiteral("z")));
        for (int i = 0; i < kPerMailbox; ++i) {
            const int sender = (c * 37 + i * 3) % kSenders;
            mailboxes.back()->Deliver(QStringLiteral("%1.eml").arg(i, 3, 10, QLatin1Char('0')),
                                      QStringLiteral("From: Odesílatel %1 <odesilatel%1@zatez.test>\r\n"
                                                     "To: pracovnik%2@beacon-demo.example\r\nSubject: zátěž %2-%3\r\n"
                                                     "Content-Type: text/plain; charset=utf-8\r\n\r\nZpráva %3 pro schránku %2.\r\n")
                                          .arg(sender)
                                          .arg(c)
                                          .arg(i)
                                          .toUtf8());
        }
        // One commit for the mailbox's records, not one for each of their values.
        RunInBracket(*m_model, [&] {
            const int staff = AddContact(Organisation::OwnIdent, QStringLiteral("Pracovník %1").arg(c),
                                         QStringLiteral("pracovnik%1@beacon-demo.example").arg(c));
            auto connector = SaveConnector({{QStringLiteral("nazcon"), QStringLiteral("Zátěž %1").arg(c)},
                                            {QStringLiteral("usrnam"), mailboxes.back()->User()},
                                            {QStringLiteral("active"), QStringLiteral("ano")},
                                            {QStringLiteral("recdel"), QStringLiteral("ano")}});
            Set(*connector, QStringLiteral("evikon"), QString::number(staff));
            for (int l = 0; l < kLetters; ++l) {
                const QString address = QStringLiteral("prijemce%1-%2-%3@stres.test").arg(run).arg(c).arg(l);
                recipients << address;
                QueueEmail(AddContact(Organisation::OwnIdent, QStringLiteral("Příjemce"), address), 0,
                           QStringLiteral("dopis %1-%2").arg(c).arg(l), QStringLiteral("Dopis pod zátěží."), {}, staff);
            }
        });
    }
    services.reset();
    // A message whose import met the other imports' lock on new senders through all its attempts
    // stays on the server for the connector's next cycle (seen on a loaded machine): the cycles
    // follow a second apart, and the test waits for the stored rows, not for one cycle.
    WriteSettings(1000, HandOverToServer());

    QProcess service;
    QElapsedTimer timer;
    timer.start();
    Start(service);
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM popuid WHERE conpop > 0");
    const QString sent = QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=9 AND syspar=228 AND valnum=%1 AND refeid IN "
                                        "(SELECT refeid FROM parval WHERE reftbl=9 AND syspar=204 AND valstr STARTING WITH 'dopis')")
                             .arg(Correspondence::LabelHandled);
    EXPECT_TRUE(WaitForCount(rows, kConnectors * kPerMailbox, 300000)) << ServiceLog().join(u'\n').toStdString();
    EXPECT_TRUE(WaitForCount(sent, kConnectors * kLetters, 300000)) << ServiceLog().join(u'\n').toStdString();
    // The mailboxes lose their messages when a cycle that stored them ends its session.
    const auto emptied = [&] {
        return std::all_of(mailboxes.begin(), mailboxes.end(), [](const auto& mailbox) { return mailbox->Count() == 0; });
    };
    while (!emptied() && timer.elapsed() < 300000)
        QThread::msleep(100);
    const qint64 imported = timer.elapsed();
    const qint64 took = Stop(service);
    ASSERT_GE(took, 0);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    std::printf("[ load     ] %d messages imported and %d letters sent in %lld ms; stopped in %lld ms\n",
                kConnectors * kPerMailbox, kConnectors * kLetters, static_cast<long long>(imported), static_cast<long long>(took));

    const QStringList log = ServiceLog();
    EXPECT_TRUE(log.filter(QStringLiteral("ERROR")).isEmpty()) << log.filter(QStringLiteral("ERROR")).join(u'\n').toStdString();
    EXPECT_EQ(ServerCount(rows), kConnectors * kPerMailbox);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM popfai")), 0);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=9 AND syspar=204 AND valstr STARTING WITH 'zátěž'")),
              kConnectors * kPerMailbox);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(DISTINCT valstr) FROM parval WHERE reftbl=9 AND syspar=204 AND valstr STARTING WITH 'zátěž'")),
              kConnectors * kPerMailbox);
    // One contact a sender, under one organisation of e-mail contacts.
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=8 AND syspar=171 AND valstr CONTAINING '@zatez.test'")),
              kSenders);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(DISTINCT LOWER(valstr)) FROM parval WHERE reftbl=8 AND syspar=171 AND valstr CONTAINING '@zatez.test'")),
              kSenders);
    EXPECT_EQ(ServerCount(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=7 AND syspar=168 AND valnum=12")), 1);
    // Every letter sent once.
    EXPECT_EQ(ServerCount(sent), kConnectors * kLetters);
    for (const QString& address : std::as_const(recipients))
        EXPECT_EQ(SpooledFor(address), 1) << address.toStdString();
    EXPECT_TRUE(emptied());
    for (const auto& mailbox : mailboxes)
        mailbox->Remove();
}

} // namespace
