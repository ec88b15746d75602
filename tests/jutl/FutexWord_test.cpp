/*
 * Pins down what waitWhile returns: false once the deadline has passed, true when it comes back
 * for another reason. Callers therefore wait in a loop and look again.
 */
#include "jutl/FutexWord.h"
#include "jutl/MACOSX/MonotonicCondition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using corvane::FutexWord;

TEST(FutexWord, AWaitOnAChangedWordOrAPassedDeadlineReturnsAtOnce)
{
    FutexWord word(1);
    const timespec later = monotonicDeadline(5000);
    const auto start = Clock::now();
    EXPECT_TRUE(word.waitWhile(0, &later));  // the word no longer holds what was seen
    const timespec now = monotonicDeadline(0);
    EXPECT_FALSE(word.waitWhile(1, &now));
    // Two seconds is well under the five of the first deadline, so a wait that slept through it
    // would fail here.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(FutexWord, ASleeperRunsOutAtItsDeadlineNotBefore)
{
    FutexWord word;
    const auto start = Clock::now();
    const timespec deadline = monotonicDeadline(30);
    // A sleep may end early with true, so only false counts as the deadline.
    while (word.waitWhile(0, &deadline)) {
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

TEST(FutexWord, AWakeByAddressEndsAnUnboundedSleep)
{
    FutexWord word;
    std::thread sleeper([&] {
        while (word.word().load() == 0)
            word.waitWhile(0, nullptr);
    });
    // The store comes before the wake: a thread not yet asleep then finds 1 and does not sleep.
    // The other way round it could miss the wake and sleep for good.
    word.word().store(1);
    FutexWord::wakeAll(&word.word());
    sleeper.join();
    EXPECT_EQ(word.word().load(), 1u);
}

}  // namespace
