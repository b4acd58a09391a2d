#pragma once
// Helpers of the speed programs that run each side in a fresh process of their own, in turns:
// wall and CPU time of a piece of work, the program starting itself again with other arguments
// and reading the figures it prints, and the median with the spread of a series.
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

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

} // namespace beacon::bench
