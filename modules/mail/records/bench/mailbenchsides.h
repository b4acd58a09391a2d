#pragma once
// What the mail import benchmarks share: the messages they put in the test mailbox and the
// fetchmail side, timed in wall-clock and CPU time (fetchmail's own, from the children's usage).
#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "mailtestservers.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"
#include "benchturns.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>


namespace beacon::mailbench {

// A message of a few kilobytes: 40 lines of Czech text and a 2 KB attachment, from one of 50
// senders.
inline QByteArray Message(int i)
{
    QByteArray body;
    for (int line = 0; line < 40; ++line)
        body += "Řádek " + QByteArray::number(line) + " zprávy " + QByteArray::number(i) + " s textem, jaký píší lidé.\r\n";
    return "From: Odesilatel " + QByteArray::number(i % 50) + " <sender" + QByteArray::number(i % 50) + "@example.test>\r\n"
           "To: jana@firma.test\r\nSubject: =?utf-8?q?Zpr=C3=A1va_" + QByteArray::number(i) + "?=\r\n"
           "Date: Mon, 07 Dec 2026 10:15:00 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" + body + "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=data" + QByteArray::number(i) + ".bin\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + QByteArray(2048, char('a' + i % 26)).toBase64() + "\r\n--b--\r\n";
}

// The CPU time (user and system) of this process's threads, or of its ended children, in seconds.
inline double CpuSeconds(int who)
{
    return bench::Usage::of(who).cpu();
}

struct Timed
{
    double wall = 0;
    double cpu = 0;
};

// The import's side: an embedded database with the shipped schema and a context with no user
// logged in, whose main connection is `model`; Open gives further connections to the database.
struct ImportDatabase
{
    ImportDatabase()
    {
        fbtest::ensurePrivateEngineEnvironment();
        RegisterNativeInterbase();
        context.user = 0;
        model = Open();
        context.connection = model.get();
    }
    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    }

    coretest::TestContext context;
    AppContextScope scope{&context};
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
};

// fetchmail fetching the whole mailbox (keeping the messages on the server, over STLS) with the
// delivery given as the end of its poll line, in a folder of its own; its output when it fails.
inline Timed RunFetchmail(const mailtest::TestMailbox& mailbox, const QString& delivery, const QString& folder,
                          QByteArray* output)
{
    const QString rc = folder + QStringLiteral("/fetchmailrc");
    QFile file(rc);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("set no syslog\npoll localhost protocol pop3 port %1 user \"%2\" password \"%3\" keep fetchall"
                              " sslcertfile \"%4\" %5\n")
                   .arg(mailtest::ServiceVariable("BEACON_POP3_PORT"), mailbox.User(),
                        mailtest::ServiceVariable("BEACON_POP3_PASSWORD"), mailtest::ServiceVariable("BEACON_MAIL_CA"), delivery)
                   .toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess fetchmail;
    fetchmail.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("FETCHMAILHOME"), folder);
    fetchmail.setProcessEnvironment(env);
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    fetchmail.start(QStringLiteral("/usr/bin/fetchmail"), {QStringLiteral("-f"), rc, QStringLiteral("--nodetach")});
    fetchmail.waitForFinished(-1);
    Timed timed{timer.nsecsElapsed() / 1e9, CpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
    if (output)
        *output = fetchmail.readAll();
    return timed;
}

// fetchmail's side of a comparison: the whole mailbox into one BSMTP file (its own delivery, no
// process started per message), timed; false, with its output printed, unless it wrote all
// `count` messages.
inline bool FetchIntoBsmtp(const mailtest::TestMailbox& mailbox, int count, Timed& timed)
{
    QTemporaryDir work;
    const QString bsmtp = work.filePath(QStringLiteral("fetched.bsmtp"));
    QByteArray output;
    timed = RunFetchmail(mailbox, QStringLiteral("bsmtp \"%1\"").arg(bsmtp), work.path(), &output);
    QFile fetched(bsmtp);
    int delivered = 0;
    if (fetched.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : fetched.readAll().split('\n'))
            delivered += line.trimmed() == "DATA";
    }
    if (delivered != count)
        std::fprintf(stderr, "fetchmail wrote %d of %d messages:\n%s\n", delivered, count, output.constData());
    return delivered == count;
}

// One round of a comparison: fetchmail's side and ours (a callable giving false when it failed),
// ours going first in odd rounds, so that neither side always meets the server warmed by the
// other. False as soon as a side fails.
template <typename OurSide>
bool RoundInTurns(int round, const mailtest::TestMailbox& mailbox, int count, Timed& fetchmail, OurSide&& ours)
{
    const bool oursFirst = round % 2 == 1;
    if (oursFirst && !ours())
        return false;
    if (!FetchIntoBsmtp(mailbox, count, fetchmail))
        return false;
    return oursFirst || ours();
}

} // namespace beacon::mailbench
