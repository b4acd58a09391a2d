// Speed of the mail service's import against fetchmail on the same mailbox (a benchmark, never a
// test; the test services must run and their variables be set): N messages are put in a fresh
// maildir on dovecot; fetchmail fetches them all into one BSMTP file (its own delivery, no process
// per message: the rate of fetching itself), then the service runs one refresh cycle of a
// connector on that mailbox and the SMTP sink, as its event loop does (the SMTP thread, then the
// POP3 thread that imports every message into an embedded database with a connection of its own,
// one transaction per message). Both keep the messages on the server and talk TLS (STLS). Prints
// each side's wall-clock and CPU time (fetchmail's own CPU, the service process's threads) and the
// ratios of the rates. The database is made under BEACON_TEST_TMP, a memory file system when unset.
// Usage: beacon_service_import_bench [messages]   (default 1000).
#include "service/connectorcycle.h"
#include "service/kobservice.h"

#include "modules/mail/records/bench/mailbenchsides.h"
#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "testing/dbtestutil.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace beacon;

namespace {

QString Env(const char* name)
{
    return mailtest::ServiceVariable(name);
}

// The own organisation with a staff contact, and a connector on the test services for that contact.
QString MakeConnector(TZelDBModel& model, const mailtest::TestMailbox& mailbox)
{
    auto own = NewRecordOn<TQDMeviorgItem>(model);
    own->BeginEdit();
    own->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Beacon Demo s.r.o."));
    own->EndEdit();
    SaveInBracket(model, *own);
    auto contact = NewRecordOn<TQDMevikonItem>(model);
    contact->FieldByName(QStringLiteral("eviorg"))->SetAsInteger(own->Ident());
    contact->BeginEdit();
    contact->ParamByName(QStringLiteral("jmepri"))->SetText(QStringLiteral("Jana"));
    contact->ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("jana@firma.test"));
    contact->EndEdit();
    SaveInBracket(model, *contact);

    auto connector = NewRecordOn<TQDMconpopItem>(model);
    connector->BeginEdit();
    connector->ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(contact->Ident());
    const std::pair<const char*, QString> values[] = {
        {"nazcon", QStringLiteral("bench")},         {"srvnam", QStringLiteral("127.0.0.1")},
        {"srvprt", Env("BEACON_POP3_PORT")},         {"usrnam", mailbox.User()},
        {"passwd", Env("BEACON_POP3_PASSWORD")},     {"smtsrv", QStringLiteral("127.0.0.1")},
        {"smtprt", Env("BEACON_SMTP_PORT")},         {"smtlog", Env("BEACON_SMTP_USER")},
        {"smtpwd", Env("BEACON_SMTP_PASSWORD")},     {"selfsg", QStringLiteral("ano")},
        {"active", QStringLiteral("ano")},
    };
    for (const auto& [name, text] : values)
        connector->ParamByName(QLatin1String(name))->SetText(text);
    connector->EndEdit();
    SaveInBracket(model, *connector);
    return QString::number(connector->Ident());
}

int Measure(const mailtest::TestMailbox& mailbox, int count)
{
    QTemporaryDir work;
    const QString bsmtp = work.filePath(QStringLiteral("fetched.bsmtp"));
    QByteArray output;
    const mailbench::Timed fetchmail =
        mailbench::RunFetchmail(mailbox, QStringLiteral("bsmtp \"%1\"").arg(bsmtp), work.path(), &output);
    QFile fetched(bsmtp);
    int delivered = 0;
    if (fetched.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : fetched.readAll().split('\n'))
            delivered += line.trimmed() == "DATA";
    }
    if (delivered != count) {
        std::fprintf(stderr, "fetchmail wrote %d of %d messages:\n%s\n", delivered, count, output.constData());
        return 1;
    }

    mailbench::ImportDatabase database;
    TZelDBModel* model = database.model.get();
    coretest::TestContext& context = database.context;
    const auto open = [&] { return database.Open(); };
    context.newConnection = open;
    service::TServiceParamServices services;
    TParamServices* previous = SetParamServices(&services);
    const QString connector = MakeConnector(*model, mailbox);
    auto connectors = NewSQLObject<TQDMconpopList>();
    connectors->SetModel(model);
    connectors->LoadSQL(QStringLiteral("SELECT * FROM conpop WHERE ident=") + connector);

    const double cpuBefore = mailbench::CpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    service::TConnectorCycles cycles;
    cycles.StartAll(*connectors, open, [] { return 0; }, context);
    cycles.Cycle(0).WaitFor(std::chrono::hours(2));
    QCoreApplication::processEvents();
    const mailbench::Timed service{timer.nsecsElapsed() / 1e9, mailbench::CpuSeconds(RUSAGE_SELF) - cpuBefore};
    SetParamServices(previous);

    const int imported = dbtest::QueryRows(model, QStringLiteral("SELECT COUNT(*) FROM popuid")).value(0).toInt();
    if (imported != count) {
        std::fprintf(stderr, "the service imported %d of %d:\n%s\n", imported, count, qPrintable(context.log.join(u'\n')));
        return 1;
    }
    std::printf("%d messages\n"
                "fetchmail into one BSMTP file: %.2f s wall (%.1f messages/s), %.2f s CPU (%.1f messages/CPU s)\n"
                "service cycle into the database: %.2f s wall (%.1f messages/s), %.2f s CPU (%.1f messages/CPU s)\n"
                "ratio service/fetchmail: %.2f wall, %.2f CPU\n",
                count, fetchmail.wall, count / fetchmail.wall, fetchmail.cpu, count / fetchmail.cpu, service.wall,
                count / service.wall, service.cpu, count / service.cpu, fetchmail.wall / service.wall,
                fetchmail.cpu / service.cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir memory(QStringLiteral("/dev/shm/beacon-bench-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("BEACON_TEST_TMP") && memory.isValid())
        qputenv("BEACON_TEST_TMP", memory.path().toLocal8Bit());
    try {
        mailtest::TestMailbox mailbox(QStringLiteral("servicebench"));
        for (int i = 0; i < count; ++i)
            mailbox.Deliver(QStringLiteral("%1.eml").arg(i, 6, 10, QLatin1Char('0')), mailbench::Message(i));
        const int status = Measure(mailbox, count);
        mailbox.Remove();
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 2;
    }
}
