// Threads run cooperatively by a thread manager: time slices, due delays, the stop, the
// manager's registry and the iteration hooks. The manager here makes implementations that run
// only when runThreads gives them a slice, on the test's own thread.

#include "cs/RCThread.h"
#include "cs/runtime/Exception.h"
#include "cs/runtime/ThreadImpl.h"
#include "cs/runtime/ThreadManager.h"
#include "jutl/WaitResult.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// An implementation without a thread of its own: start makes it runnable, and it counts the
// iterations it is told of.
class CooperativeImpl : public corvane::ThreadImpl {
public:
    CooperativeImpl(corvane::RCThread* owner, pthread_t id) : ThreadImpl(owner), m_id(id) {}

    int getPriority() const override { return 0; }
    pthread_t getThreadId() const override { return m_id; }
    void setPriority(int) override {}
    void sleep(unsigned int) override {}
    void start() override { holdOwner(); }

    int begun = 0;
    std::vector<unsigned int> completedDelays;

protected:
    void onBeginIteration() override { ++begun; }
    void onCompletedIteration(unsigned int delay, bool&) override { completedDelays.push_back(delay); }

private:
    pthread_t m_id;
};

class TestManager : public corvane::ThreadManager {
public:
    corvane::ThreadImpl* createThreadImpl(corvane::RCThread* thread) override
    {
        last = new CooperativeImpl(thread, static_cast<pthread_t>(++made));
        return last;
    }
    void releaseThreadImpl(corvane::ThreadImpl* impl) override
    {
        ++released;
        delete impl;
    }

    int made = 0;
    int released = 0;
    CooperativeImpl* last = nullptr;
};

// A thread whose work the test scripts: each doWork call gets the call number (from 1) and
// tells the delay and whether more work waits.
class ScriptedThread : public corvane::RCThread {
public:
    using Work = std::function<unsigned int(int call, bool& moreWork)>;
    explicit ScriptedThread(Work work) : m_work(std::move(work)) {}

    int calls = 0;
    int stoppedCalls = 0;
    // Not a hold: a thread that held itself would never go.
    corvane::RCThread* currentSeen = nullptr;

protected:
    unsigned int doWork(bool& moreWork) override
    {
        currentSeen = corvane::ThreadManager::getInstance()->getCurrentThread().get();
        return m_work(++calls, moreWork);
    }
    void onStopped() override { ++stoppedCalls; }

private:
    Work m_work;
};

class ThreadManagerTest : public ::testing::Test {
protected:
    ThreadManagerTest() { corvane::ThreadManager::setInstance(&manager); }
    // The threads go while their manager is still there: each started thread holds itself until
    // its loop has ended, so every one is stopped and run to its end, which also takes it out of
    // the manager. A sliced run sees the stop only once the thread's delay is due, so the runs
    // go on (bounded) until then; a thread that has ended already just says so.
    ~ThreadManagerTest() override
    {
        for (CS_RCPtr<ScriptedThread*> const& thread : m_started) {
            thread->stop(0);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (thread->run(1000) != corvane::ThreadImpl::kStopped && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_started.clear();
        corvane::ThreadManager::setInstance(nullptr);
    }

    CS_RCPtr<ScriptedThread*> started(ScriptedThread::Work work)
    {
        CS_RCPtr<ScriptedThread*> thread(new ScriptedThread(std::move(work)));
        thread->start();
        m_started.push_back(thread);
        return thread;
    }

    MonitorScope scope;
    TestManager manager;

private:
    std::vector<CS_RCPtr<ScriptedThread*>> m_started;
};

} // namespace

TEST_F(ThreadManagerTest, IsInstalledOnceAndKeepsTheThreadsItStarted)
{
    TestManager other;
    try {
        corvane::ThreadManager::setInstance(&other);
        ADD_FAILURE() << "a second manager was installed";
    } catch (corvane::Exception const& e) {
        EXPECT_EQ(e.getMessageCode(), 0u);
        ASSERT_FALSE(scope.logger->pending.empty());
        EXPECT_EQ(scope.logger->pending.back().text, L"The thread manager has already been initialized.");
    }
    EXPECT_EQ(corvane::ThreadManager::getInstance(), &manager);

    EXPECT_EQ(manager.runThreads(100), 0xFFFFFFFFu) << "no thread registered";
    CS_RCPtr<ScriptedThread*> thread(new ScriptedThread([](int, bool&) { return 0u; }));
    EXPECT_EQ(manager.made, 1);
    CS_RCPtr<corvane::RCThread*> found;
    EXPECT_FALSE(manager.lookupThread(thread->getThreadId(), found)) << "registered when started";
    thread->start();
    ASSERT_TRUE(manager.lookupThread(thread->getThreadId(), found));
    EXPECT_EQ(found.get(), thread.get());
    EXPECT_FALSE(manager.getCurrentThread());
    EXPECT_EQ(manager.getCurrentThreadID(), pthread_t{});

    manager.removeThread(CS_RCPtr<corvane::RCThread*>(thread.get()));
    try {
        manager.removeThread(CS_RCPtr<corvane::RCThread*>(thread.get()));
        ADD_FAILURE() << "removed twice";
    } catch (corvane::Exception const&) {
        ASSERT_FALSE(scope.logger->pending.empty());
        EXPECT_EQ(scope.logger->pending.back().text, L"ThreadManager failed to remove thread.");
    }
    EXPECT_THROW(manager.addThread(CS_RCPtr<corvane::RCThread*>()), corvane::Exception);
    // A started thread holds itself until its loop has ended.
    thread->stop(0);
    EXPECT_EQ(thread->run(100), corvane::ThreadImpl::kStopped);
    found.reset();
    thread.reset();
    EXPECT_EQ(manager.released, 1) << "the implementation goes back to its manager";
}

// One thread's time-sliced runs, a case per kind of work.
TEST_F(ThreadManagerTest, ASlicedRunEndsWhenTheWorkIsDoneADelayIsDueOrTheSliceIsUsed)
{
    struct Case {
        const char* name;
        ScriptedThread::Work work;
        unsigned int slice;
        unsigned int result;  // of the first run
        int calls;            // doWork calls in it
    };
    const Case cases[] = {
        {"more work at no delay runs on", [](int call, bool& more) { more = call < 4; return 0u; }, 10000,
         corvane::ThreadImpl::kNotDue, 4},
        {"a delay ends the run", [](int, bool& more) { more = true; return 50u; }, 10000, corvane::ThreadImpl::kNotDue, 1},
        {"endless work uses the slice", [](int, bool& more) { more = true; return 0u; }, 20,
         corvane::ThreadImpl::kSliceUsed, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CS_RCPtr<ScriptedThread*> thread = started(c.work);
        CooperativeImpl* impl = manager.last;
        EXPECT_EQ(thread->run(c.slice), c.result);
        if (c.calls >= 0) {
            EXPECT_EQ(thread->calls, c.calls);
        }
        EXPECT_GE(thread->calls, 1);
        EXPECT_TRUE(thread->hasStarted());
        EXPECT_EQ(impl->begun, thread->calls) << "both hooks come with every doWork";
        EXPECT_EQ(impl->completedDelays.size(), static_cast<size_t>(thread->calls));
        EXPECT_FALSE(thread->hasStopped());
        thread->stop(0);
        thread->run(c.slice);
    }
}

TEST_F(ThreadManagerTest, ADelayNotYetDueCallsNothing)
{
    CS_RCPtr<ScriptedThread*> thread = started([](int, bool&) { return 1000u; });
    EXPECT_EQ(thread->run(1000), corvane::ThreadImpl::kNotDue);
    EXPECT_EQ(thread->run(1000), corvane::ThreadImpl::kNotDue);
    EXPECT_EQ(thread->calls, 1) << "the second has not passed";
    EXPECT_EQ(manager.last->completedDelays, std::vector<unsigned int>{1000u});
    thread->stop(0);
}

TEST_F(ThreadManagerTest, TheStopEndsTheSlicedLoopAndTheThreadLeavesTheManager)
{
    CS_RCPtr<ScriptedThread*> thread = started([](int call, bool& more) {
        more = call < 3;
        return 0u;
    });
    pthread_t const id = thread->getThreadId();
    EXPECT_EQ(thread->run(10000), corvane::ThreadImpl::kNotDue);
    EXPECT_EQ(thread->stop(5000), 0u);
    EXPECT_EQ(thread->run(10000), corvane::ThreadImpl::kStopped);
    EXPECT_EQ(thread->calls, 4) << "the call under way is finished before the stop is seen";
    EXPECT_EQ(thread->stoppedCalls, 1);
    EXPECT_TRUE(thread->hasStopped());
    CS_RCPtr<corvane::RCThread*> found;
    EXPECT_FALSE(manager.lookupThread(id, found));
    EXPECT_EQ(thread->run(10000), corvane::ThreadImpl::kStopped) << "an ended loop does not run again";
    EXPECT_EQ(thread->calls, 4);
    EXPECT_EQ(thread->stoppedCalls, 1);
}

// runThreads shares its time among the registered threads and runs each as the current thread:
// one pass when none has work left, passes until the time is up while one has; stopped threads
// leave it.
TEST_F(ThreadManagerTest, RunThreadsSharesTheTimeAndDropsStoppedThreads)
{
    CS_RCPtr<ScriptedThread*> first = started([](int, bool&) { return 0u; });
    CS_RCPtr<ScriptedThread*> second = started([](int, bool&) { return 0u; });
    EXPECT_EQ(manager.runThreads(60000), 0u) << "nothing left to do long before the time is up";
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(first->currentSeen, first.get());
    EXPECT_EQ(second->currentSeen, second.get());
    EXPECT_FALSE(manager.getCurrentThread()) << "none between runs";

    CS_RCPtr<ScriptedThread*> busy = started([](int, bool& more) {
        more = true;
        return 0u;
    });
    EXPECT_EQ(manager.runThreads(60), WAIT_TIMEOUT);
    EXPECT_GE(busy->calls, 2);

    for (CS_RCPtr<ScriptedThread*> const& thread : {first, second, busy})
        thread->stop(0);
    unsigned int result = 0;
    for (int pass = 0; pass < 4 && result != 0xFFFFFFFFu; ++pass)
        result = manager.runThreads(60000);
    EXPECT_EQ(result, 0xFFFFFFFFu) << "every thread left the manager";
    for (CS_RCPtr<ScriptedThread*> const& thread : {first, second, busy})
        EXPECT_EQ(thread->stoppedCalls, 1);
}
