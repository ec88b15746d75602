/*
 * Checks the recursive locks and the timed mutex through their return values: unlock gives 1 when
 * a hold was given up and 0 when the calling thread had none, and a timed lock gives WAIT_OBJECT_0
 * or WAIT_TIMEOUT. Contention comes from short-lived threads, joined before their results are
 * read, so plain variables can carry the answers out. Where a thread must be at a known point
 * first, a Signal orders the steps.
 */
#include "jutl/Mutex.h"
#include "jutl/Signal.h"
#include "jutl/Synchronized.h"
#include "jutl/TimedMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Mutex, IsRecursiveAndReportsUnlockFailure)
{
    CriticalSection mutex;
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    // Two locks need two unlocks: the holds go 1, 2, 1, 0, and the third unlock finds none left.
    EXPECT_EQ(mutex.unlock(), 1);
    EXPECT_EQ(mutex.unlock(), 1);
    EXPECT_EQ(mutex.unlock(), 0);
}

TEST(Mutex, SynchronizedReleasesAtScopeEnd)
{
    Mutex mutex;
    int counter = 0;
    {
        Synchronized outer(mutex);
        Synchronized inner(mutex);
        ++counter;
    }
    // If either guard above had kept its hold, this thread would block and the join would never
    // return.
    std::thread other([&] {
        Synchronized lock(mutex);
        ++counter;
    });
    other.join();
    EXPECT_EQ(counter, 2);
    // The other thread cannot unlock what it does not hold.
    mutex.lock();
    int result = -1;
    std::thread([&] { result = mutex.unlock(); }).join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mutex.unlock(), 1);
}

// A thread that holds a TimedMutex until told to let go.
class TimedMutexHolder {
public:
    explicit TimedMutexHolder(TimedMutex& mutex)
        : m_thread([this, &mutex] {
              mutex.lock();
              m_holding.set();
              m_release.wait(20000);
              mutex.unlock();
          })
    {
        // The constructor returns once the thread reports that it owns the mutex, so the test
        // meets contention from its next statement on.
        m_holding.wait(20000);
    }
    ~TimedMutexHolder()
    {
        // Must come before the join, or the thread would sit out its full 20-second wait.
        m_release.set();
        m_thread.join();
    }

private:
    Signal m_holding;
    Signal m_release;
    // Declared last: members are initialised in this order, and the thread uses both signals as
    // soon as it starts.
    std::thread m_thread;
};

TEST(TimedMutex, LockGivesUpWhileAnotherThreadHoldsIt)
{
    TimedMutex mutex;
    {
        TimedMutexHolder holder(mutex);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(mutex.lock(40), WAIT_TIMEOUT);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
        EXPECT_EQ(mutex.lock(0), WAIT_TIMEOUT);
        // Not held after the time-out.
        EXPECT_EQ(mutex.unlock(), 0);
    }
    EXPECT_EQ(mutex.lock(40), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.unlock(), 1);
}

TEST(TimedMutex, OwnerRelocksAtOnceAndMustUnlockAsOften)
{
    TimedMutex mutex;
    EXPECT_EQ(mutex.lock(), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.lock(0), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.lock(100), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.unlock(), 1);
    EXPECT_EQ(mutex.unlock(), 1);
    unsigned int other = 0;
    std::thread([&] { other = mutex.lock(10); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_EQ(mutex.unlock(), 1);
    EXPECT_EQ(mutex.unlock(), 0);
    std::thread([&] {
        other = mutex.lock(10);
        mutex.unlock();
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
}

// Giving up several holds at once counts as that many unlocks: a part leaves the mutex held, the
// rest frees it and lets a waiter in, and a thread that holds nothing gives nothing up.
TEST(TimedMutex, HoldsGivenUpAtOnceCountAsThatManyUnlocks)
{
    TimedMutex mutex;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(mutex.lock(), WAIT_OBJECT_0);
    unsigned int other = 0;
    int othersGiven = -1;
    std::thread([&] { othersGiven = mutex.unlockHolds(5); }).join();
    EXPECT_EQ(othersGiven, 0);
    EXPECT_EQ(mutex.unlockHolds(0), 0);
    EXPECT_EQ(mutex.unlockHolds(2), 2);
    std::thread([&] { other = mutex.lock(10); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    Signal waiting;
    std::thread waiter([&] {
        waiting.set();
        other = mutex.lock(20000);
        mutex.unlock();
    });
    waiting.wait(20000);
    // One of three holds is left, so asking for five gives up that one and returns 1.
    EXPECT_EQ(mutex.unlockHolds(5), 1);
    waiter.join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    EXPECT_EQ(mutex.unlock(), 0);
}

TEST(TimedMutex, WaiterAcquiresWhenTheHolderLetsGo)
{
    TimedMutex mutex;
    Signal waiting;
    unsigned int result = 1;
    mutex.lock();
    std::thread waiter([&] {
        // Set just before the lock call, so the waiter may not be blocked yet when the holder
        // unlocks; it gets the mutex in either order.
        waiting.set();
        result = mutex.lock(20000);
        mutex.unlock();
    });
    waiting.wait(20000);
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

} // namespace
