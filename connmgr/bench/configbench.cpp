// Opening and saving a configuration file of many keys, as the connection manager does: the time
// to read the file into its record and to save it untouched and with one key changed, at 10,000,
// 40,000, 200,000 and 400,000 keys, wall and CPU time (the best of three turns of each size, the
// sizes taking turns). Time that grows with the square of the keys shows as a ratio far above the
// ratio of the sizes: 400,000 keys are 40 times 10,000, so linear work takes about 40 times as
// long, n log n work 56 times, and work that grows with the square 1,600 times.
// Beside the times, the page faults of each step (the fewest of the turns): memory the allocator
// gave back to the system between turns is fresh again when the next turn touches it, which on a
// virtual machine costs more than the work itself; a size whose steps fault in every turn is not
// timed warm as the smaller ones are.
// The file is written a clock tick before it is opened, as a settings file the manager opens lies
// on disk from before: one written in the tick of its opening is read again at the first save, as
// file times cannot tell a write of another program in that tick from none.
// Beside it, in turns with it (the side going first changing), the INI library the file layer is
// built on used directly as its own documentation shows: LoadFile, every key's value read, one
// value set and SaveFile; the goal is the record within 1.5 times that, opening and saving.
#include "benchturns.h"
#include "connmgr/configfiles.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace beacon;

namespace {

constexpr std::array<int, 4> kSizes = {10000, 40000, 200000, 400000};
constexpr int kTurns = 3;

// Open, save untouched, save with one key changed: the times and the page faults of each.
using Steps = std::array<bench::Timed, 3>;
using Faults = std::array<long, 3>;
struct Turn
{
    Steps steps;
    Faults faults;
};

long PageFaults()
{
    return bench::Usage::of(RUSAGE_SELF).faults;
}

// Times a step and counts its page faults.
template <typename Work>
bench::Timed Step(Turn& turn, std::size_t step, Work&& work)
{
    const long before = PageFaults();
    const bench::Timed timed = bench::timed(std::forward<Work>(work));
    turn.faults[step] = PageFaults() - before;
    return timed;
}

bool WriteFile(const QString& path, int count)
{
    QByteArray text = "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-passwd=\"  a \"b\" \"\n";
    for (int i = 0; i < count; ++i)
        text += "klic" + QByteArray::number(i) + "=hodnota " + QByteArray::number(i) + "\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

Turn Measure(const QString& path)
{
    auto item = NewSQLObject<TQDMIniItem>();
    item->SetFileName(path);
    Turn turn;
    Steps& steps = turn.steps;
    steps[0] = Step(turn, 0, [&] { item->LoadFile(QStringLiteral("/opt/beacon/")); });
    steps[1] = Step(turn, 1, [&] { item->Save(); });
    item->FieldByName(QStringLiteral("connection-passwd"))->SetText(QStringLiteral("nové"));
    steps[2] = Step(turn, 2, [&] { item->Save(); });
    return turn;
}

// The library alone: open (the file loaded, every key's value read), save untouched, save with
// one value changed.
Turn MeasureLibrary(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    CSimpleIniA ini{true, false, false};
    ini.SetSpaces(false);
    Turn turn;
    Steps& steps = turn.steps;
    std::size_t length = 0;
    steps[0] = Step(turn, 0, [&] {
        if (ini.LoadFile(file.constData()) < 0)
            throw std::runtime_error("SimpleIni could not load the file");
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys("setting", keys);
        keys.sort(CSimpleIniA::Entry::LoadOrder());
        for (const auto& key : keys)
            length += std::strlen(ini.GetValue("setting", key.pItem, ""));
    });
    steps[1] = Step(turn, 1, [&] { ini.SaveFile(file.constData(), false); });
    ini.SetValue("setting", "connection-passwd", "nové");
    steps[2] = Step(turn, 2, [&] { ini.SaveFile(file.constData(), false); });
    if (length == 0)
        throw std::runtime_error("SimpleIni read no values");
    return turn;
}

// `connmgr_bench --once KEYS ours|library` makes one file of KEYS keys and times one turn of one
// side: for a profiler (e.g. callgrind's instruction counts, which the machine's load does not move).
int once(int keys, bool ours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("once.ini"));
    if (!dir.isValid() || keys <= 0 || !WriteFile(path, keys))
        return 1;
    const Turn turn = ours ? Measure(path) : MeasureLibrary(path);
    const Steps& steps = turn.steps;
    std::printf("%d keys, %s: open %.1f, save same %.1f, save one %.1f ms CPU; page faults %ld, %ld, %ld\n", keys,
                ours ? "ours" : "SimpleIni", steps[0].cpu, steps[1].cpu, steps[2].cpu, turn.faults[0], turn.faults[1],
                turn.faults[2]);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return once(std::atoi(argv[2]), std::strcmp(argv[3], "ours") == 0);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::array<Steps, kSizes.size()> best, library;
    std::array<Faults, kSizes.size()> fewest, fewestLibrary;
    for (auto* sides : {&best, &library})
        for (Steps& steps : *sides)
            steps.fill({1e300, 1e300});
    for (auto* sides : {&fewest, &fewestLibrary})
        for (Faults& faults : *sides)
            faults.fill(std::numeric_limits<long>::max());
    const auto keepBest = [](Steps& into, Faults& intoFaults, const Turn& turn) {
        for (size_t k = 0; k < turn.steps.size(); ++k) {
            into[k] = {std::min(into[k].wall, turn.steps[k].wall), std::min(into[k].cpu, turn.steps[k].cpu)};
            intoFaults[k] = std::min(intoFaults[k], turn.faults[k]);
        }
    };
    for (int turn = 0; turn < kTurns; ++turn) {
        for (size_t s = 0; s < kSizes.size(); ++s) {
            const QString path = dir.filePath(QStringLiteral("k%1.ini").arg(kSizes[s]));
            for (int side = 0; side < 2; ++side) {
                // Each side reads the file as written, the side going first changing.
                if (!WriteFile(path, kSizes[s]))
                    return 1;
                if ((side + turn + int(s)) % 2 == 0)
                    keepBest(best[s], fewest[s], Measure(path));
                else
                    keepBest(library[s], fewestLibrary[s], MeasureLibrary(path));
            }
        }
    }
    std::printf("%10s %20s %20s %20s   (ms wall / ms CPU, best of %d)\n", "keys", "open", "save same", "save one",
                kTurns);
    const char* names[] = {"open", "save same", "save one"};
    for (size_t s = 0; s < kSizes.size(); ++s) {
        std::printf("%10d", kSizes[s]);
        for (const bench::Timed& step : best[s])
            std::printf("   %8.1f / %8.1f", step.wall, step.cpu);
        std::printf("\n%10s", "SimpleIni");
        for (const bench::Timed& step : library[s])
            std::printf("   %8.1f / %8.1f", step.wall, step.cpu);
        std::printf("\n%10s", "ratio");
        for (size_t k = 0; k < 3; ++k)
            std::printf("   %8.2f / %8.2f", best[s][k].wall / library[s][k].wall, best[s][k].cpu / library[s][k].cpu);
        std::printf("   (goal <= 1.5)\n");
        std::printf("%10s   ours %ld / %ld / %ld, SimpleIni %ld / %ld / %ld (page faults, fewest of the turns)\n", "faults",
                    fewest[s][0], fewest[s][1], fewest[s][2], fewestLibrary[s][0], fewestLibrary[s][1],
                    fewestLibrary[s][2]);
    }
    const double sizes = double(kSizes.back()) / kSizes.front();
    const double nLogN = sizes * std::log(double(kSizes.back())) / std::log(double(kSizes.front()));
    std::printf("%.0fx the keys take (CPU, wall):", sizes);
    for (size_t k = 0; k < 3; ++k)
        std::printf(" %s %.1fx, %.1fx;", names[k], best.back()[k].cpu / best.front()[k].cpu,
                    best.back()[k].wall / best.front()[k].wall);
    std::printf(" (goal: within n log n, %.0fx; the square's %.0fx)\n", nLogN, sizes * sizes);
    return 0;
}
