#pragma once
// Helpers of the speed programs that run each side in a fresh process of their own, in turns:
// wall and CPU time of a piece of work, the program starting itself again with other arguments
// and reading the figures it prints, the sides' first use in fresh processes in turns, and the
// median with the spread of a series.
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdlib.h>
#include <vector>

#include <sys/resource.h>

namespace beacon::bench {

// Milliseconds of the wall clock and of CPU used by this process (all its threads).
struct Timed
{
    double wall = 0;
    double cpu = 0;
};

inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double wallMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds of CPU used by the calling thread.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What the kernel counts for this process (RUSAGE_SELF), the calling thread (RUSAGE_THREAD) or the
// ended children (RUSAGE_CHILDREN): user and system CPU seconds and page faults. The system time
// and the faults show how much of a side's CPU went to fresh memory and system calls.
struct Usage
{
    double user = 0;
    double system = 0;
    long faults = 0;

    double cpu() const { return user + system; }
    static Usage of(int who)
    {
        rusage usage{};
        getrusage(who, &usage);
        return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
                double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6, usage.ru_minflt + usage.ru_majflt};
    }
    Usage since(const Usage& start) const { return {user - start.user, system - start.system, faults - start.faults}; }
};

template <typename Work>
Timed timed(Work&& work)
{
    const double wall = wallMs();
    const double cpu = processCpuMs();
    work();
    return {wallMs() - wall, processCpuMs() - cpu};
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "1.23 (1.10-1.40)": the median with the lowest and the highest.
inline QString spread(const std::vector<double>& values, int decimals = 2)
{
    if (values.empty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 (%2-%3)")
        .arg(median(values), 0, 'f', decimals)
        .arg(*low, 0, 'f', decimals)
        .arg(*high, 0, 'f', decimals);
}

// The machine's load average over the last minute (what `uptime` shows first); -1 when it
// cannot be read.
inline double loadAverage()
{
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// A benchmark's goals are judged only on a quiet machine: on a busy one the other processes'
// share of the cores moves the ratios more than the code does. The load is taken before and after
// the measurement (`sample`); the highest counts.
struct LoadGate
{
    double limit = 2;
    double highest = loadAverage();

    void sample() { highest = std::max(highest, loadAverage()); }
    bool judged() const { return highest >= 0 && highest <= limit; }
    // "load 0.83" when the goals are judged, else "load 5.20 above 2: not judged".
    QString text() const
    {
        if (highest < 0)
            return QStringLiteral("load unknown: not judged");
        return judged() ? QStringLiteral("load %1").arg(highest, 0, 'f', 2)
                        : QStringLiteral("load %1 above %2: not judged").arg(highest, 0, 'f', 2).arg(limit, 0, 'g');
    }
};

// Runs this program again with `arguments` and gives the numbers it printed on its standard
// output, in order; a failed run ends the benchmark.
inline std::vector<double> runSelf(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the run with %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    std::vector<double> numbers;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' ')) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            numbers.push_back(value);
    }
    return numbers;
}

// The wall and CPU times of a side's turns.
struct Series
{
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(const Timed& time)
    {
        wall.push_back(time.wall);
        cpu.push_back(time.cpu);
    }
    Timed medians() const { return {median(wall), median(cpu)}; }
    // The best wall time and the best CPU time (of turns in one process, where only the machine's
    // load makes a turn slower).
    Timed best() const
    {
        if (wall.empty())
            return {};
        return {*std::min_element(wall.begin(), wall.end()), *std::min_element(cpu.begin(), cpu.end())};
    }
};

// Prints a line "<what>  <wall> ms wall  <cpu> ms CPU" of the medians of a series, the title
// padded to `width` characters.
inline void printMedians(const char* what, const Series& series, int width = 58)
{
    const Timed m = series.medians();
    std::printf("%-*s %9.1f ms wall %9.1f ms CPU\n", width, what, m.wall, m.cpu);
}

// Each side's first use, alone in a fresh process of this program started with the side's
// arguments (the process prints its wall and CPU milliseconds as its last two numbers), the sides
// in turns, the side going first changing from turn to turn: the series of each side.
inline std::vector<Series> freshTurns(const std::vector<QStringList>& sides, int turns)
{
    std::vector<Series> series(sides.size());
    for (int turn = 0; turn < turns; ++turn) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t side = (k + size_t(turn)) % sides.size();
            const std::vector<double> figures = runSelf(sides[side]);
            if (figures.size() < 2) {
                std::fprintf(stderr, "the run with %s printed no figures\n", qPrintable(sides[side].join(u' ')));
                std::exit(1);
            }
            series[side].add({figures[figures.size() - 2], figures.back()});
        }
    }
    return series;
}

} // namespace beacon::bench
