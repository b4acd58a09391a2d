// beacon-mkdb: makes a new embedded Firebird database from nothing with the shipped server update
// scripts, the way a program start brings an empty database up to date.
//
//   beacon-mkdb [--scripts FOLDER] [--build N] [--charset NAME] [--log FILE] DATABASE
//
// The database file must not exist yet. The server scripts of FOLDER (default: the data/XML/Server
// folder of the source tree) run build by build from 1 up to N (default: the highest build among
// the scripts), each build recorded in `cisver`. Every log line of the run goes to FILE when given;
// on failure the log is printed and the half-made database removed. Exit code 0 on success.
//
// The database is made under a temporary name beside it (DATABASE + ".part") and gets its own name
// only once complete, so a run that is killed never leaves a half-made file under that name; the
// next run removes what a killed one left and starts again. A lock file (DATABASE + ".lock", gone
// when the run ends; a killed run's is taken over) keeps two runs for one database apart.
#include "printline.h"
#include "base/errors.h"
#include "fbclient.h"
#include "db/updatescripts.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "base/formatsettings.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#ifndef BEACON_SERVER_SCRIPTS_DIR
#define BEACON_SERVER_SCRIPTS_DIR ""
#endif

using namespace beacon;

using tools::Print;

namespace {

// Writes the file's data through to the disk, so the name it gets next never names less than the
// whole database.
bool SyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("beacon-mkdb"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a new embedded database and applies the shipped server update scripts."));
    parser.addHelpOption();
    const QCommandLineOption scriptsOption(QStringLiteral("scripts"), QStringLiteral("Folder of the server scripts."),
                                           QStringLiteral("folder"), QStringLiteral(BEACON_SERVER_SCRIPTS_DIR));
    const QCommandLineOption buildOption(QStringLiteral("build"),
                                         QStringLiteral("Last build to apply (default: the highest script build)."),
                                         QStringLiteral("n"));
    const QCommandLineOption charsetOption(QStringLiteral("charset"), QStringLiteral("Default character set."),
                                           QStringLiteral("name"), QStringLiteral("WIN1250"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Write the run's log to this file."),
                                       QStringLiteral("file"));
    parser.addOptions({scriptsOption, buildOption, charsetOption, logOption});
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The database file to make."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        Print(stderr, parser.helpText());
        return 2;
    }
    const QString database = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    const QString scripts = QFileInfo(parser.value(scriptsOption)).absoluteFilePath();
    if (QFileInfo::exists(database)) {
        Print(stderr, QStringLiteral("beacon-mkdb: %1 exists already; a new database is made only from nothing").arg(database));
        return 1;
    }
    if (!QFileInfo(scripts).isDir()) {
        Print(stderr, QStringLiteral("beacon-mkdb: no script folder %1").arg(scripts));
        return 1;
    }

    QLockFile lock(database + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // only a live run holds it
    if (!lock.tryLock(0)) {
        Print(stderr, QStringLiteral("beacon-mkdb: another run is making %1").arg(database));
        return 1;
    }
    const QString part = database + QStringLiteral(".part");
    if (QFileInfo::exists(part) && !QFile::remove(part)) {
        Print(stderr, QStringLiteral("beacon-mkdb: cannot remove %1 left by an earlier run").arg(part));
        return 1;
    }

    QStringList log;
    bool created = false;
    int lastBuild = 0;
    int scriptCount = 0;
    bool ok = false;
    try {
        fb::ConnectParams params;
        params.database = part;
        fb::CreateParams create;
        create.defaultCharset = parser.value(charsetOption);
        fb::Attachment::create(params, create).detach();
        created = true;

        RegisterNativeInterbase();
        std::unique_ptr<TZelDBModel> model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), part, QString(), QString());

        // The scripts are the operator's own choice here: the folder given is the one allowed root.
        TKobUpdateXMLList list(scripts);
        list.AllowedRoots = {scripts};
        list.Connection = model.get();
        list.AppName = QStringLiteral("beacon.exe");
        list.Log = [&](const QString& line) { log << line; };
        list.LoadFolder();
        scriptCount = list.Count();
        for (const auto& script : list)
            lastBuild = std::max(lastBuild, script->Build);
        if (parser.isSet(buildOption)) {
            bool isNumber = false;
            lastBuild = parser.value(buildOption).toInt(&isNumber);
            if (!isNumber || lastBuild < 1)
                throw AbortError(QStringLiteral("--build needs a build number above 0"));
        }
        list.WriteLog(QStringLiteral("*** SERVER UPDATE %1 - %2").arg(1).arg(lastBuild));
        const TKobUpdateRunResult result = RunServerScripts(list, 1, lastBuild, [&](int build) {
            TZelFields row;
            row.AddField(QStringLiteral("cbuild"), zft_integer)->SetAsInteger(build);
            row.AddField(QStringLiteral("datadd"), zft_date)->SetAsDate(FormatSettings::Today());
            model->Insert(row, QStringLiteral("cisver"));
        });
        list.WriteLog(QStringLiteral("FINISH SRV UPDATE"));
        for (const QString& error : result.Errors)
            log << QStringLiteral("ERROR: ") + error;
        ok = result.Ok;
        model->Disconnect();
        if (ok && !SyncFile(part)) {
            log << QStringLiteral("ERROR: cannot write %1 through to the disk").arg(part);
            ok = false;
        }
        // The complete database takes its name; an existing file of that name is never replaced.
        if (ok && !QFile::rename(part, database)) {
            log << QStringLiteral("ERROR: cannot rename %1 to %2").arg(part, database);
            ok = false;
        }
    } catch (const fb::Error& e) {
        log << QStringLiteral("ERROR: ") + QString::fromUtf8(e.what());
    } catch (const AbortError& e) {
        log << QStringLiteral("ERROR: ") + e.message();
    }

    if (parser.isSet(logOption)) {
        QFile file(parser.value(logOption));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            file.write((log.join(u'\n') + u'\n').toUtf8());
        else
            Print(stderr, QStringLiteral("beacon-mkdb: cannot write the log %1").arg(file.fileName()));
    }
    if (!ok) {
        for (const QString& line : log)
            Print(stderr, line);
        if (created)
            QFile::remove(part);
        Print(stderr, QStringLiteral("beacon-mkdb: %1 was not made").arg(database));
        return 1;
    }
    Print(stdout, QStringLiteral("beacon-mkdb: %1 made with %2 scripts up to build %3").arg(database).arg(scriptCount).arg(lastBuild));
    return 0;
}
