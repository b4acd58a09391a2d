// Opening and saving a configuration file of many keys, as the connection manager does: the time
// to read the file into its record and to save it untouched and with one key changed, at 10,000,
// 40,000, 200,000 and 400,000 keys, wall and CPU time (the best of three turns of each size, the
// sizes taking turns). Time that grows with the square of the keys shows as a ratio far above the
// ratio of the sizes: 400,000 keys are 40 times 10,000, so linear work takes about 40 times as
// long, n log n work 56 times, and work that grows with the square 1,600 times.
// Every size is timed in two ways, each the same for every size and both sides. The goals: warm
// turns in this process with the allocator keeping the memory it was given; it otherwise gives
// the top of the heap back after the smaller turns, and only the largest size, the one turn that
// needs more than the heap kept, faulted its memory in again, so its growth compared a cold size
// with warm ones. Beside it: every turn in a fresh process, as a program opens its file, where
// both sides pay for each page of memory on its first touch (the price this machine asks for a
// page is printed). The page faults of each step are printed beside the times (the fewest of the
// turns).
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

#include <malloc.h>
#include <sys/mman.h>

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

// One turn of one side on the file, printed as "open W C save-same W C save-one W C (ms wall, CPU)
// faults F F F": what the benchmark's fresh processes give back.
void PrintTurn(const Turn& turn)
{
    const Steps& steps = turn.steps;
    std::printf("open %.3f %.3f save-same %.3f %.3f save-one %.3f %.3f (ms wall, CPU) faults %ld %ld %ld\n", steps[0].wall,
                steps[0].cpu, steps[1].wall, steps[1].cpu, steps[2].wall, steps[2].cpu, turn.faults[0], turn.faults[1],
                turn.faults[2]);
}

Turn MeasureSide(const QString& path, bool ours)
{
    return ours ? Measure(path) : MeasureLibrary(path);
}

// `connmgr_bench --once KEYS ours|library` makes one file of KEYS keys and times one turn of one
// side: for a profiler (e.g. callgrind's instruction counts, which the machine's load does not move).
int once(int keys, bool ours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("once.ini"));
    if (!dir.isValid() || keys <= 0 || !WriteFile(path, keys))
        return 1;
    std::printf("%d keys, %s: ", keys, ours ? "ours" : "SimpleIni");
    PrintTurn(MeasureSide(path, ours));
    return 0;
}

// A turn of one side in a fresh process of this program on the file as written just before.
Turn FreshTurn(const QString& path, bool ours)
{
    const std::vector<double> figures =
        bench::runSelf({QStringLiteral("--measure"), path, ours ? QStringLiteral("ours") : QStringLiteral("library")});
    if (figures.size() != 9) {
        std::fprintf(stderr, "a turn printed %zu figures, not 9\n", figures.size());
        std::exit(1);
    }
    Turn turn;
    for (size_t k = 0; k < 3; ++k) {
        turn.steps[k] = {figures[2 * k], figures[2 * k + 1]};
        turn.faults[k] = long(figures[6 + k]);
    }
    return turn;
}

// The best times and fewest page faults of each size, for each side.
struct Sides
{
    std::array<Steps, kSizes.size()> best[2];
    std::array<Faults, kSizes.size()> fewest[2];

    Sides()
    {
        for (int side = 0; side < 2; ++side) {
            for (Steps& steps : best[side])
                steps.fill({1e300, 1e300});
            for (Faults& faults : fewest[side])
                faults.fill(std::numeric_limits<long>::max());
        }
    }
    void keep(int side, size_t size, const Turn& turn)
    {
        for (size_t k = 0; k < turn.steps.size(); ++k) {
            Steps& into = best[side][size];
            into[k] = {std::min(into[k].wall, turn.steps[k].wall), std::min(into[k].cpu, turn.steps[k].cpu)};
            fewest[side][size][k] = std::min(fewest[side][size][k], turn.faults[k]);
        }
    }
};

constexpr int kOurs = 0;
constexpr int kLibrary = 1;

// kTurns turns of every size, the sizes in turns, each side reading the file as written just
// before, the side going first changing.
template <typename MeasureTurn>
Sides RunTurns(const QTemporaryDir& dir, MeasureTurn&& measure)
{
    Sides sides;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (size_t s = 0; s < kSizes.size(); ++s) {
            const QString path = dir.filePath(QStringLiteral("k%1.ini").arg(kSizes[s]));
            for (int k = 0; k < 2; ++k) {
                const int side = (k + turn + int(s)) % 2 == 0 ? kOurs : kLibrary;
                if (!WriteFile(path, kSizes[s])) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                    std::exit(1);
                }
                sides.keep(side, s, measure(path, side == kOurs));
            }
        }
    }
    return sides;
}

// The goals are judged on the warm turns, where only the code's work differs between the sizes;
// the fresh processes show beside them what a program's first open costs on this machine.
void PrintSides(const char* title, const Sides& sides, bool judged)
{
    const auto& best = sides.best[kOurs];
    const auto& library = sides.best[kLibrary];
    std::printf("%s\n%10s %20s %20s %20s   (ms wall / ms CPU, best of %d turns)\n", title, "keys", "open", "save same",
                "save one", kTurns);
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
        std::printf(judged ? "   (goal <= 1.5)\n" : "\n");
        const Faults& ours = sides.fewest[kOurs][s];
        const Faults& theirs = sides.fewest[kLibrary][s];
        std::printf("%10s   ours %ld / %ld / %ld, SimpleIni %ld / %ld / %ld (page faults, fewest of the turns)\n",
                    "faults", ours[0], ours[1], ours[2], theirs[0], theirs[1], theirs[2]);
    }
    const double sizes = double(kSizes.back()) / kSizes.front();
    const double nLogN = sizes * std::log(double(kSizes.back())) / std::log(double(kSizes.front()));
    std::printf("%.0fx the keys take (CPU, wall):", sizes);
    for (size_t k = 0; k < 3; ++k)
        std::printf(" %s %.1fx, %.1fx;", names[k], best.back()[k].cpu / best.front()[k].cpu,
                    best.back()[k].wall / best.front()[k].wall);
    std::printf(" (%s, %.0fx; the square's %.0fx); the library's own: open %.1fx, save one %.1fx\n",
                judged ? "goal: within n log n" : "n log n", nLogN, sizes * sizes, library.back()[0].cpu / library.front()[0].cpu,
                library.back()[2].cpu / library.front()[2].cpu);
}

// Microseconds the system takes to give this process a fresh page of memory on its first touch.
double MicrosecondsAFault()
{
    constexpr std::size_t kBytes = 64u << 20;
    void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return -1;
    const bench::Timed timed = bench::timed([&] {
        for (std::size_t at = 0; at < kBytes; at += 4096)
            static_cast<volatile char*>(block)[at] = 1;
    });
    munmap(block, kBytes);
    return timed.wall * 1000.0 / double(kBytes / 4096);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return once(std::atoi(argv[2]), std::strcmp(argv[3], "ours") == 0);
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) {
        PrintTurn(MeasureSide(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "ours") == 0));
        return 0;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    bench::LoadGate load;
    // Warm turns: the allocator keeps the memory it was given (no trimming of the heap, no
    // blocks of their own for large allocations), so after the first turn every size of both
    // sides runs on memory faulted in before and the times are the work of the code.
    if (mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()) != 1 || mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1) {
        std::fprintf(stderr, "the allocator refused to keep its memory\n");
        return 1;
    }
    const Sides warm = RunTurns(dir, [](const QString& path, bool ours) { return MeasureSide(path, ours); });
    // As a program opens its file: every turn in a fresh process, each side's memory faulted in
    // on first touch, at the price this machine asks for a page.
    const Sides fresh = RunTurns(dir, [](const QString& path, bool ours) { return FreshTurn(path, ours); });
    load.sample();
    PrintSides("Warm turns in this process, the allocator keeping its memory (the goals):", warm, true);
    std::printf("\n");
    PrintSides("Each turn in a fresh process, as a program opens its file (memory at this machine's price):", fresh,
               false);
    std::printf("a fresh page costs %.1f us here; %s\n", MicrosecondsAFault(), qPrintable(load.text()));
    return 0;
}
