// Speed of a refused login on an embedded database: a known user with a wrong password against a
// name no user has. Both must take the same time (the unknown name is checked against a hash of
// the same strength), or the time of a refusal tells whether a login name exists.
// Usage: beacon_login_bench [rounds]   (default 15). Prints the median of each side and the ratio.
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "testing/scratchclient.h"
#include "rights/passwords.h"
#include "rights/users.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace beacon;

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    fbtest::ensurePrivateEngineEnvironment();
    RegisterNativeInterbase();
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    {
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        TZelFields row;
        row.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(101);
        row.AddField(QStringLiteral("ncknam"), zft_string)->SetText(QStringLiteral("jan"));
        row.AddField(QStringLiteral("realna"), zft_string)->SetText(QStringLiteral("JAN"));
        row.AddField(QStringLiteral("usrpwd"), zft_string)->SetText(HashPassword(QStringLiteral("Jarní-slunce 1")));
        row.AddField(QStringLiteral("sysusr"), zft_integer)->SetAsInteger(0);
        model->Insert(row, QStringLiteral("usride"));
    }
    QTemporaryDir scratch;
    coretest::ScratchClient client(scratch.path() + QLatin1Char('/'), db.path());

    // Turns of the two sides, so a change of the machine's load falls on both alike.
    std::vector<double> known, unknown;
    for (int i = 0; i < rounds; ++i) {
        for (auto* side : {&known, &unknown}) {
            const QString name = side == &known ? QStringLiteral("jan") : QStringLiteral("nikdo%1").arg(i);
            QElapsedTimer t;
            t.start();
            if (CheckLogin(client.Global(), name, QStringLiteral("špatné heslo"))) {
                std::fprintf(stderr, "a wrong password was accepted\n");
                return 1;
            }
            side->push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double k = Median(known), u = Median(unknown);
    std::printf("known user, wrong password   %8.1f ms (median of %d)\n", k, rounds);
    std::printf("unknown user                 %8.1f ms\n", u);
    std::printf("unknown / known              %8.2f (goal: about 1)\n", u / k);
    return 0;
}
