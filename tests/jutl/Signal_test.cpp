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

} // namespace
