// The stop signals read on the event loop: one that comes while the object lives, and one that came
// before it existed (kept pending by the kernel), each reported once with its number.
#include "stopsignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include <pthread.h>

using namespace beacon;

namespace {

// Turns the event loop until the signals came or ten seconds passed.
std::vector<int> ReceivedWithin(std::vector<int>& received, size_t count)
{
    QElapsedTimer clock;
    clock.start();
    while (received.size() < count && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return received;
}

TEST(StopSignals, EachSignalReachesTheEventLoopOnceWithItsNumber)
{
    // Directed at this thread, where they are blocked: no other thread of the test can take them.
    BlockStopSignals();
    pthread_kill(pthread_self(), SIGTERM);
    std::vector<int> received;
    TStopSignals stop([&](int signal) { received.push_back(signal); });
    EXPECT_EQ(ReceivedWithin(received, 1), std::vector<int>{SIGTERM}) << "a signal sent before the reader existed";
    pthread_kill(pthread_self(), SIGHUP);
    pthread_kill(pthread_self(), SIGINT);
    std::vector<int> both = ReceivedWithin(received, 3);
    std::sort(both.begin() + 1, both.end());
    EXPECT_EQ(both, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received.size(), 3u) << "a signal was reported twice";
}

} // namespace
