#include "cs/runtime/CS_Thread.h"
#include "jutl/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

constexpr unsigned int kBound = 10000;

// Polls the thread's terminate flag until asked to end. It reaches the thread only through its
// base, which a base destructor still holds intact while it waits.
void pollUntilTerminated(CS_Thread& thread, Signal& running, std::atomic<bool>& returned)
{
    running.set();
    while (!thread.shouldTerminate())
        thread.sleep(1, false);
    returned = true;
}

class PollingThread : public CS_Thread {
public:
    explicit PollingThread(std::atomic<bool>& returned) : m_returned(returned) {}

    Signal running;

protected:
    void run() override
    {
        end(7);
        pollUntilTerminated(*this, running, m_returned);
    }

private:
    std::atomic<bool>& m_returned;
};

// Destroys itself at the end of its run, as a per-connection start thread does.
class SelfDeletingThread : public CS_Thread {
public:
    explicit SelfDeletingThread(Signal& destroyed) : m_destroyed(destroyed) {}
    ~SelfDeletingThread() override { m_destroyed.set(); }

protected:
    void run() override { delete this; }

private:
    Signal& m_destroyed;
};

} // namespace

TEST(CS_Thread, DestroyingARunningThreadEndsAndJoinsItFirst)
{
    std::atomic<bool> returned{false};
    auto* thread = new PollingThread(returned);
    ASSERT_TRUE(thread->start());
    ASSERT_EQ(thread->running.wait(kBound), 0u);
    EXPECT_FALSE(returned.load());
    delete thread;
    EXPECT_TRUE(returned.load()) << "the thread outlived its object";
}

TEST(CS_Thread, WaitJoinsAndGivesTheThreadsResult)
{
    std::atomic<bool> returned{false};
    PollingThread thread(returned);
    ASSERT_TRUE(thread.start());
    EXPECT_NE(thread.getThreadId(), pthread_t{});
    thread.terminate();
    EXPECT_TRUE(thread.shouldTerminate());
    EXPECT_EQ(thread.wait(), nullptr);
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(thread.getExitCode(), nullptr) << "the thread's own result replaces the code given to end";
    thread.reactivate();
    EXPECT_FALSE(thread.shouldTerminate());
    EXPECT_EQ(thread.sleep(0, false), 0);
}

TEST(CS_Thread, AThreadMayDestroyItsOwnObject)
{
    Signal destroyed;
    ASSERT_TRUE((new SelfDeletingThread(destroyed))->start());
    EXPECT_EQ(destroyed.wait(kBound), 0u);
}
