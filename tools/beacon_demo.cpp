// beacon-demo: fills an existing database with the demo content of the modules, made through their
// record classes as the program would make it.
//
//   beacon-demo [--user IDENT] DATABASE
//
// DATABASE is a database made by beacon-mkdb (an embedded file path, or host:path for a server).
// The records belong to the user IDENT (default 0: to no user; the groups of their object types
// still grant rights to the group members). A module whose records are there already is left as it
// is, so running the tool twice adds nothing. Exit code 0 on success.
#include "printline.h"
#include "base/errors.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "modules/organizations/records/demo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
    parser.addOption(userOption);
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The database to fill."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        Print(stderr, parser.helpText());
        return 2;
    }
    bool isNumber = false;
    const int owner = parser.value(userOption).toInt(&isNumber);
    if (!isNumber || owner < 0) {
        Print(stderr, QStringLiteral("beacon-demo: --user needs a user ident"));
        return 2;
    }
    const QString database = parser.positionalArguments().constFirst();
    try {
        RegisterNativeInterbase();
        std::unique_ptr<TZelDBModel> model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, QString(), QString());
        if (FillOrganizationDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: organisations, contacts and correspondence added"));
        else
            Print(stdout, QStringLiteral("beacon-demo: organisations are there already, left as they are"));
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
