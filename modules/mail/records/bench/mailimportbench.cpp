// Speed of importing a mailbox from dovecot on loopback (scripts/services.d/mail.sh must run and
// its variables be set): N messages are put in a fresh maildir; fetchmail delivers them all to an
// mda that writes each to a file, then the mail import takes the same mailbox into an embedded
// database, one transaction per message (row, values, contacts, attachment, UIDL). Both keep the
// messages on the server and both talk TLS (STLS). Prints messages per second and the ratio. The
// database is made under BEACON_TEST_TMP (a memory file system keeps the disk's flush at each
// commit out of the comparison).
// Usage: beacon_mailimport_bench [messages]   (default 1000).
#include "modules/mail/records/mailconnectors.h"
#include "modules/mail/records/mailimport.h"
#include "modules/organizations/records/contacts.h"

#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "mailbenchsides.h"

using namespace beacon;

namespace {

QString Env(const char* name)
{
    return mailtest::ServiceVariable(name);
}

// fetchmail, then the import, over the same mailbox; prints the rates. 0 when both took it all.
int Measure(const mailtest::TestMailbox& mailbox, int count)
{
    // fetchmail to an mda that writes files.
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("delivered"));
    QDir().mkpath(out);
    QByteArray output;
    const double fetchmailSeconds =
        mailbench::RunFetchmail(mailbox, QStringLiteral("mda \"/bin/sh -c 'cat > %1/m.$$'\"").arg(out), work.path(), &output).wall;
    const qsizetype delivered = QDir(out).entryList(QDir::Files).size();
    if (delivered != count) {
        std::fprintf(stderr, "fetchmail delivered %lld of %d:\n%s\n", static_cast<long long>(delivered), count,
                     output.constData());
        return 1;
    }

    mailbench::ImportDatabase database;
    TZelDBModel* model = database.model.get();
    auto connector = NewRecordOn<TQDMconpopItem>(*model);
    connector->BeginEdit();
    const std::vector<std::pair<const char*, QString>> values = {
        {"nazcon", QStringLiteral("bench")}, {"srvnam", QStringLiteral("127.0.0.1")}, {"srvprt", Env("BEACON_POP3_PORT")},
        {"usrnam", mailbox.User()}, {"passwd", Env("BEACON_POP3_PASSWORD")}, {"selfsg", QStringLiteral("ano")}};
    for (const auto& [name, text] : values)
        connector->ParamByName(QLatin1String(name))->SetText(text);
    connector->EndEdit();
    connector->Save();
    TMailImport import(*connector, *model);
    QElapsedTimer timer;
    timer.start();
    const TMailImportResult result = import.Run();
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    if (result.Imported != count) {
        std::fprintf(stderr, "imported %d of %d: %s\n", result.Imported, count, qPrintable(result.Error));
        return 1;
    }
    const double fetchmailRate = count / fetchmailSeconds;
    const double importRate = count / importSeconds;
    std::printf("%d messages\nfetchmail to files: %.2f s, %.1f messages/s\n"
                "import into the database: %.2f s, %.1f messages/s\nratio import/fetchmail: %.2f\n",
                count, fetchmailSeconds, fetchmailRate, importSeconds, importRate, importRate / fetchmailRate);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    try {
        mailtest::TestMailbox mailbox(QStringLiteral("bench"));
        for (int i = 0; i < count; ++i)
            mailbox.Deliver(QStringLiteral("%1.eml").arg(i, 6, 10, QLatin1Char('0')), mailbench::Message(i));
        const int status = Measure(mailbox, count);
        mailbox.Remove();
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
