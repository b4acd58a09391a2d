// A program start's server update run, alone in a process, for the tests that kill it at random
// moments: opens the database (embedded path or server string), makes the table of builds when it
// is missing, then runs the server scripts of the folder from the build after the last recorded
// one up to the highest script build, recording each build.
//
//   updaterun_child DATABASE USER PASSWORD SCRIPT_FOLDER
//
// Every line of the run's log goes to stdout. Exit code 0 when every build is applied; 1 with the
// log and the errors on stderr otherwise.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "db/firebird/firebirdmodel.h"
#include "db/updatescripts.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

using namespace beacon;

namespace {

void Exec(TZelDBModel& model, const QString& sql)
{
    model.BeginWork();
    try {
        model.ExecScriptText(sql);
        model.CommitWork();
    } catch (...) {
        if (model.InBracket())
            model.RollbackWork();
        throw;
    }
}

int LastBuild(TZelDBModel& model)
{
    TZelSelector selector(&model);
    selector.SQL = QStringList{QStringLiteral("SELECT MAX(cbuild) FROM cisver")};
    selector.Execute();
    return selector.Rows.IsEmpty() ? 0 : selector.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: updaterun_child DATABASE USER PASSWORD SCRIPT_FOLDER\n");
        return 2;
    }
    QStringList log;
    try {
        RegisterNativeInterbase();
        std::unique_ptr<TZelDBModel> model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), args[1], args[2], args[3]);
        model->RefreshTableNames();
        if (!model->TableNames.contains(QStringLiteral("cisver"), Qt::CaseInsensitive)) {
            // As the program does before it makes the table of builds.
            const QString damage = ClearLeftoverTablePages(*model, [](const QString& line) { std::printf("%s\n", qPrintable(line)); });
            if (!damage.isEmpty())
                throw AbortError(damage);
            Exec(*model, QStringLiteral("CREATE TABLE cisver (cbuild INTEGER NOT NULL, datadd DATE NOT NULL, PRIMARY KEY(cbuild))"));
        }

        TKobUpdateXMLList list(args[4]);
        list.AllowedRoots = {args[4]};
        list.Connection = model.get();
        list.AppName = QStringLiteral("beacon.exe");
        list.Log = [&](const QString& line) {
            log << line;
            std::printf("%s\n", qPrintable(line));
        };
        list.LoadFolder();
        int programBuild = 0;
        for (const auto& script : list)
            programBuild = std::max(programBuild, script->Build);
        const TKobUpdateRunResult result = RunServerScripts(list, LastBuild(*model) + 1, programBuild, [&](int build) {
            TZelFields row;
            row.AddField(QStringLiteral("cbuild"), zft_integer)->SetAsInteger(build);
            row.AddField(QStringLiteral("datadd"), zft_date)->SetAsDate(FormatSettings::Today());
            model->Insert(row, QStringLiteral("cisver"));
        });
        model->Disconnect();
        if (!result.Ok) {
            for (const QString& line : log)
                std::fprintf(stderr, "%s\n", qPrintable(line));
            for (const QString& error : result.Errors)
                std::fprintf(stderr, "ERROR: %s\n", qPrintable(error));
            return 1;
        }
    } catch (const std::exception& e) {
        for (const QString& line : log)
            std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fprintf(stderr, "ERROR: %s\n", qPrintable(ErrorText(e)));
        return 1;
    }
    return 0;
}
