#include "jutl/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Signal, ZeroWaitDoesNotBlock)
{
    Signal signal;
    EXPECT_EQ(signal.wait(0), WAIT_TIMEOUT);
    signal.set();
    EXPECT_EQ(signal.wait(0), WAIT_OBJECT_0);
}

TEST(Signal, StaysSetUntilReset)
{
    Signal signal;
    EXPECT_TRUE(signal.set());
    EXPECT_EQ(signal.wait(), WAIT_OBJECT_0);
    EXPECT_EQ(signal.wait(10), WAIT_OBJECT_0);
    EXPECT_EQ(signal.wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(signal.reset());
    EXPECT_EQ(signal.wait(0), WAIT_TIMEOUT);
}

TEST(Signal, TimedWaitRunsOutAfterItsTimeOut)
{
    Signal signal;
    const auto start = Clock::now();
    EXPECT_EQ(signal.wait(30), WAIT_TIMEOUT);
    EXPECT_GE(millisecondsSince(start), 30);
    // A time-out with a millisecond part near a full second still ends (nanoseconds carried).
    const auto second = Clock::now();
    EXPECT_EQ(signal.wait(999), WAIT_TIMEOUT);
    EXPECT_GE(millisecondsSince(second), 999);
}

TEST(Signal, ForeverWaitReturnsOnlyAfterSet)
{
    Signal signal;
    Signal started;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        started.set();
        EXPECT_EQ(signal.wait(), WAIT_OBJECT_0);
        returned = true;
    });
    ASSERT_EQ(started.wait(5000), WAIT_OBJECT_0);
    EXPECT_FALSE(returned);
    signal.set();
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST(Signal, SetWakesEveryTimedWaiter)
{
    Signal signal;
    std::vector<unsigned int> results(3, 1);
    std::vector<std::thread> waiters;
    for (unsigned int& result : results)
        waiters.emplace_back([&signal, &result] { result = signal.wait(20000); });
    signal.set();
    for (std::thread& t : waiters)
        t.join();
    for (unsigned int result : results)
        EXPECT_EQ(result, WAIT_OBJECT_0);
}

// A token goes round four threads, each waiting on its own signal and resetting it before it
// sets the next one's. Half the waits are long, half run out after 1 ms and wait again, so sets
// meet waiters going to sleep, asleep, timing out and looking again. A lost wake-up leaves
// the token stuck, and the long wait reports it.
TEST(Signal, SetsAndResetsRacingWithWaitersLoseNoWakeUp)
{
    constexpr int Threads = 4;
    constexpr int Rounds = 3000;
    Signal turns[Threads];
    std::atomic<int> lost{0};
    std::vector<std::thread> players;
    for (int t = 0; t < Threads; ++t)
        players.emplace_back([&, t] {
            for (int round = 0; round < Rounds / Threads; ++round) {
                bool arrived;
                if ((round + t) % 2 == 0) {
                    arrived = turns[t].wait(20000) == WAIT_OBJECT_0;
                } else {
                    auto const start = Clock::now();
                    while (turns[t].wait(1) != WAIT_OBJECT_0 && millisecondsSince(start) < 20000) {
                    }
                    arrived = millisecondsSince(start) < 20000;
                }
                if (!arrived) {
                    ++lost;
                    return;
                }
                turns[t].reset();
                turns[(t + 1) % Threads].set();
            }
        });
    turns[0].set();
    for (std::thread& player : players)
        player.join();
    EXPECT_EQ(lost, 0);
}

// The waiter destroys the signal as soon as its wait returns, while the set that woke it may
// still be running: the setter must not touch the signal once a waiter can see it set (the
// address sanitizer reports any such touch as a use after free).
TEST(Signal, AWaiterMayDestroyTheSignalAsSoonAsItsWaitReturns)
{
    for (unsigned int ms : {INFINITE, 20000u, 1u}) {
        SCOPED_TRACE(ms);
        for (int round = 0; round < 500; ++round) {
            auto* signal = new Signal();
            std::thread waiter([signal, ms] {
                while (signal->wait(ms) != WAIT_OBJECT_0) {
                }
                delete signal;
            });
            signal->set();
            waiter.join();
        }
    }
}

} // namespace
