// beacon-demo: fills an existing database with the demo content of the modules, made through their
// record classes as the program would make it (demofill.h).
//
//   beacon-demo [--user IDENT | --admin LOGIN] DATABASE
//
// DATABASE is a database made by beacon-mkdb (an embedded file path, or host:path for a server).
// The records belong to the user IDENT (default 0: to no user; the groups of their object types
// still grant rights to the group members). --admin makes the administrator LOGIN first (full
// rights level, every right in every group) with the password read from the first line of the
// standard input, never from the command line, and gives him the records; a user of that login
// who exists already is kept as he is. A module whose records are there already is left as it
// is, so running the tool twice adds nothing. Exit code 0 on success.
#include "demofill.h"
#include "printline.h"
#include "base/errors.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace beacon;

using tools::Print;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("beacon-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a database with the demo content of the modules."));
    parser.addHelpOption();
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Owner of the demo records (a user ident)."),
                                        QStringLiteral("ident"), QStringLiteral("0"));
    const QCommandLineOption adminOption(QStringLiteral("admin"),
                                         QStringLiteral("Make this administrator (password from standard input) and give him the records."),
                                         QStringLiteral("login"));
    parser.addOption(userOption);
    parser.addOption(adminOption);
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The database to fill."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        Print(stderr, parser.helpText());
        return 2;
    }
    bool isNumber = false;
    int owner = parser.value(userOption).toInt(&isNumber);
    if (!isNumber || owner < 0) {
        Print(stderr, QStringLiteral("beacon-demo: --user needs a user ident"));
        return 2;
    }
    if (parser.isSet(adminOption) && parser.isSet(userOption)) {
        Print(stderr, QStringLiteral("beacon-demo: --user and --admin exclude each other"));
        return 2;
    }
    QString password;
    if (parser.isSet(adminOption)) {
        password = QTextStream(stdin).readLine();
        if (password.isEmpty()) {
            Print(stderr, QStringLiteral("beacon-demo: --admin needs the password on the standard input"));
            return 2;
        }
    }
    const QString database = parser.positionalArguments().constFirst();
    try {
        RegisterNativeInterbase();
        std::unique_ptr<TZelDBModel> model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, QString(), QString());
        if (parser.isSet(adminOption)) {
            bool made = false;
            owner = EnsureDemoAdministrator(*model, parser.value(adminOption), password, made);
            Print(stdout, made ? QStringLiteral("beacon-demo: administrator %1 made").arg(parser.value(adminOption))
                               : QStringLiteral("beacon-demo: administrator %1 is there already").arg(parser.value(adminOption)));
        }
        FillDemoDatabase(*model, owner, [](const QString& done) { Print(stdout, QStringLiteral("beacon-demo: ") + done); });
        model->Disconnect();
    } catch (const AbortError& e) {
        Print(stderr, QStringLiteral("beacon-demo: ") + e.message());
        return 1;
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("beacon-demo: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}
