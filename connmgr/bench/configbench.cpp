// Opening and saving a configuration file of many keys, as the connection manager does: the time
// to read the file into its record and to save it untouched and with one key changed, at 10,000,
// 40,000 and 200,000 keys, wall and CPU time (the best of three turns of each size, the sizes
// taking turns). Time that grows with the square of the keys shows as a ratio far above the ratio
// of the sizes: 200,000 keys are 20 times 10,000, so linear work takes about 20 times as long and
// work that grows with the square 400 times.
#include "benchturns.h"
#include "connmgr/configfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace beacon;

namespace {

constexpr std::array<int, 3> kSizes = {10000, 40000, 200000};
constexpr int kTurns = 3;

// Open, save untouched, save with one key changed.
using Steps = std::array<bench::Timed, 3>;

bool WriteFile(const QString& path, int count)
{
    QByteArray text = "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-passwd=\"  a \"b\" \"\n";
    for (int i = 0; i < count; ++i)
        text += "klic" + QByteArray::number(i) + "=hodnota " + QByteArray::number(i) + "\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

Steps Measure(const QString& path)
{
    auto item = NewSQLObject<TQDMIniItem>();
    item->SetFileName(path);
    Steps steps;
    steps[0] = bench::timed([&] { item->LoadFile(QStringLiteral("/opt/beacon/")); });
    steps[1] = bench::timed([&] { item->Save(); });
    item->FieldByName(QStringLiteral("connection-passwd"))->SetText(QStringLiteral("nové"));
    steps[2] = bench::timed([&] { item->Save(); });
    return steps;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::array<Steps, kSizes.size()> best;
    for (Steps& steps : best)
        steps.fill({1e300, 1e300});
    for (int turn = 0; turn < kTurns; ++turn) {
        for (size_t s = 0; s < kSizes.size(); ++s) {
            const QString path = dir.filePath(QStringLiteral("k%1.ini").arg(kSizes[s]));
            if (!WriteFile(path, kSizes[s]))
                return 1;
            const Steps steps = Measure(path);
            for (size_t k = 0; k < steps.size(); ++k)
                best[s][k] = {std::min(best[s][k].wall, steps[k].wall), std::min(best[s][k].cpu, steps[k].cpu)};
        }
    }
    std::printf("%10s %20s %20s %20s   (ms wall / ms CPU, best of %d)\n", "keys", "open", "save same", "save one",
                kTurns);
    for (size_t s = 0; s < kSizes.size(); ++s) {
        std::printf("%10d", kSizes[s]);
        for (const bench::Timed& step : best[s])
            std::printf("   %8.1f / %8.1f", step.wall, step.cpu);
        std::printf("\n");
    }
    const double sizes = double(kSizes.back()) / kSizes.front();
    std::printf("%.0fx the keys take (CPU, wall):", sizes);
    const char* names[] = {"open", "save same", "save one"};
    for (size_t k = 0; k < 3; ++k)
        std::printf(" %s %.1fx, %.1fx;", names[k], best.back()[k].cpu / best.front()[k].cpu,
                    best.back()[k].wall / best.front()[k].wall);
    std::printf(" (goal: near %.0fx, far below the square's %.0fx)\n", sizes, sizes * sizes);
    return 0;
}
