/*
 * Runs real threads through corvane::RCThread and checks their life from start to the destruction
 * of the thread object. The loop calls doWork, waits for the time it returned and goes round again
 * until the stop signal is set; then onStopped runs on the same thread. A started thread holds a
 * count on itself, so its object can be destroyed on that very thread after the test has let go.
 * What happened is therefore kept in Observed, which must stay in scope until the thread has made
 * its last write to it.
 */
#include "cs/RCThread.h"
#include "cs/component/CS_Exception.h"
#include "cs/runtime/ThreadImplMac.h"
#include "jutl/Signal.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>

namespace {

constexpr unsigned int kBound = 10000; // generous: only a broken thread takes this long

// What a test thread saw; it outlives the thread object, whose destruction it reports.
struct Observed {
    std::atomic<int> calls{0};
    std::atomic<bool> stoppedOnOwnThread{false};
    std::atomic<bool> stoppedAtDestruction{false};
    // Starts at a value that no case expects, so an exit code that was never stored is noticed.
    std::atomic<unsigned int> exitCode{0xDEAD};
    Signal onStoppedRan;
    Signal destroyed;
    Signal enoughCalls;
    // The gate at which onStopped waits. The TestThread constructor opens it, so a test that wants
    // to hold onStopped back has to reset it after constructing the thread.
    Signal leaveOnStopped;
    Signal threadExited;
};

// Tells, from the thread's own exit, that nothing of the framework runs on it any more: a test
// that waits for it ends only after the thread object's destruction has finished there.
struct ExitNotice {
    Signal* exited = nullptr;
    ~ExitNotice()
    {
        // The pointer is null on a thread that never ran onStarted, and its exit then signals
        // nothing.
        if (exited != nullptr)
            exited->set();
    }
};
thread_local ExitNotice t_exitNotice;

class TestThread : public corvane::RCThread {
public:
    TestThread(Observed& seen, std::function<unsigned int(TestThread&)> work)
        : m_seen(seen), m_work(std::move(work))
    {
        m_seen.leaveOnStopped.set();
    }
    ~TestThread() override
    {
        m_seen.stoppedAtDestruction = hasStopped();
        m_seen.exitCode = getExitCode();
        // Set last, so that whoever waits for it finds the two values above already stored.
        m_seen.destroyed.set();
    }

    std::function<void()> stoppedHook;

protected:
    // Runs on the new thread and so arms that thread's own copy of the notice.
    void onStarted() override { t_exitNotice.exited = &m_seen.threadExited; }
    unsigned int doWork(bool&) override
    {
        // Counted before the work runs, so the work finds its own call included.
        ++m_seen.calls;
        return m_work(*this);
    }
    void onStopped() override
    {
        m_seen.stoppedOnOwnThread = pthread_equal(pthread_self(), getThreadId()) != 0;
        m_seen.onStoppedRan.set();
        // The wait is bounded, so a test that ends early without opening the gate does not hold
        // the thread forever.
        m_seen.leaveOnStopped.wait(kBound);
        if (stoppedHook)
            stoppedHook();
    }

private:
    Observed& m_seen;
    std::function<unsigned int(TestThread&)> m_work;
};

// Starts a thread object that only the thread itself holds once this returns.
TestThread* startDetached(Observed& seen, std::function<unsigned int(TestThread&)> work,
                          std::function<void()> stoppedHook = {})
{
    CS_RCPtr<TestThread*> thread(new TestThread(seen, std::move(work)));
    // Set before the start, because the thread may reach onStopped at any time after it.
    thread->stoppedHook = std::move(stoppedHook);
    thread->start();
    // The local holder gives up its count on return. The pointer handed back carries no count, and
    // the thread may already have freed the object, so the callers here do not use it.
    return thread;
}

} // namespace

TEST(RCThread, StopCutsTheWaitShortAndOnStoppedRunsOnTheThread)
{
    MonitorScope scope;
    Observed seen;
    CS_RCPtr<TestThread*> thread(new TestThread(seen, [&](TestThread&) {
        seen.enoughCalls.set();
        return 0xFFFFFFFFu; // only the stop signal ends this wait
    }));
    EXPECT_FALSE(thread->hasStarted());
    thread->start();
    ASSERT_EQ(seen.enoughCalls.wait(kBound), 0u);
    EXPECT_TRUE(thread->hasStarted());
    EXPECT_FALSE(thread->isStopSignalSet());
    // A wait answers 258 when its time runs out and 0 when what it waited for has happened.
    EXPECT_EQ(thread->wait(0), 258u);

    EXPECT_EQ(thread->stop(5000), 0u);
    EXPECT_TRUE(thread->isStopSignalSet());
    ASSERT_EQ(seen.onStoppedRan.wait(kBound), 0u);
    EXPECT_TRUE(seen.stoppedOnOwnThread.load());
    // Still one call: the stop ended the endless wait without another round of work.
    EXPECT_EQ(seen.calls.load(), 1);
    thread.reset();
    ASSERT_EQ(seen.destroyed.wait(kBound), 0u);
    EXPECT_TRUE(seen.stoppedAtDestruction.load());
    ASSERT_EQ(seen.threadExited.wait(kBound), 0u);
}

TEST(RCThread, ZeroDelayRunsAgainAtOnceAndStopReturnsBeforeOnStopped)
{
    MonitorScope scope;
    Observed seen;
    CS_RCPtr<TestThread*> thread(new TestThread(seen, [&](TestThread&) {
        // The count includes the running call, so the signal is first set in the 100th. Later
        // calls set it again, which changes nothing.
        if (seen.calls.load() >= 100)
            seen.enoughCalls.set();
        return 0u;
    }));
    seen.leaveOnStopped.reset();
    thread->start();
    ASSERT_EQ(seen.enoughCalls.wait(kBound), 0u);
    EXPECT_EQ(thread->stop(5000), 0u);
    ASSERT_EQ(seen.onStoppedRan.wait(kBound), 0u);
    EXPECT_FALSE(thread->hasStopped()) << "onStopped is still running";
    seen.leaveOnStopped.set();
    thread.reset();
    ASSERT_EQ(seen.destroyed.wait(kBound), 0u);
    EXPECT_TRUE(seen.stoppedAtDestruction.load());
    ASSERT_EQ(seen.threadExited.wait(kBound), 0u);
}

TEST(RCThread, ExitCodeIsTheLastErrorWithOneTakenAsZero)
{
    MonitorScope scope;
    // A last error of 1 becomes exit code 0 and 11112 is passed on unchanged. An onStopped that
    // throws gives 3012, although the last error was 0.
    const struct {
        unsigned int lastError;
        bool onStoppedThrows;
        unsigned int exitCode;
    } cases[] = {{1, false, 0}, {11112, false, 11112}, {0, true, 3012}};
    for (const auto& c : cases) {
        Observed seen;
        startDetached(
            seen,
            [&](TestThread& self) {
                corvane::Exception::setLastError(c.lastError);
                // The thread stops itself. Its loop cannot end before this call returns, so the
                // time to wait for that end is 0.
                self.stop(0);
                return 0u;
            },
            [&] {
                if (c.onStoppedThrows)
                    throw std::runtime_error("cannot release");
            });
        ASSERT_EQ(seen.destroyed.wait(kBound), 0u);
        EXPECT_EQ(seen.exitCode.load(), c.exitCode) << c.lastError;
        ASSERT_EQ(seen.threadExited.wait(kBound), 0u);
    }
    const auto& logged = scope.logger->written;
    // One logger serves all three cases, and only the last case throws, hence a single record.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, corvane::Logger::Error);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(logged[0].text.rfind(L"Caught exception while releases resources for thread ", 0), 0u);
}

TEST(RCThread, WorkThatThrowsEndsTheThreadAndLetsItGo)
{
    const struct {
        std::function<void()> fail;
        const wchar_t* logged;
    } cases[] = {
        {[] { throw corvane::Exception(11376, nullptr); }, nullptr},
        {[] { throw CS_Exception(11112); }, L"Caught Exception while executing thread "},
        {[] { throw std::runtime_error("broken"); }, L"Caught exception while executing thread "},
    };
    for (const auto& c : cases) {
        MonitorScope scope;
        Observed seen;
        startDetached(seen, [&](TestThread&) -> unsigned int {
            // Leaves a record pending before the failure, so the checks can tell whether such
            // records are discarded or written out.
            corvane::Logger::Default::recordInfo(L"pending");
            c.fail();
            return 0;
        });
        // The thread object is freed once its loop has ended: it no longer holds itself.
        ASSERT_EQ(seen.destroyed.wait(kBound), 0u);
        EXPECT_TRUE(seen.stoppedAtDestruction.load());
        EXPECT_EQ(seen.onStoppedRan.wait(0), 258u) << "onStopped is not called";
        const auto& written = scope.logger->written;
        if (c.logged == nullptr) {
            // A corvane::Exception ends the loop without a report: the pending record is discarded
            // and nothing is written.
            EXPECT_TRUE(written.empty());
            EXPECT_EQ(scope.logger->discards, 1);
        } else {
            ASSERT_FALSE(written.empty());
            // Only the last record is compared, so the pending one may be written before it.
            EXPECT_EQ(written.back().text.rfind(c.logged, 0), 0u) << written.back().text.size();
        }
        ASSERT_EQ(seen.threadExited.wait(kBound), 0u);
    }
}

TEST(RCThread, AThreadNeverStartedIsFreedByItsHolder)
{
    Observed seen;
    // The temporary holder is the only owner and ends with this statement. A thread that was not
    // started has no count on itself, so the destruction is over before the next line.
    CS_RCPtr<TestThread*>(new TestThread(seen, [](TestThread&) { return 0u; }));
    EXPECT_EQ(seen.destroyed.wait(0), 0u);
    EXPECT_FALSE(seen.stoppedAtDestruction.load());
}

TEST(RCThread, CreationFailureReportsPthreadCreatesError)
{
    MonitorScope scope;
    // A default stack larger than any address space makes pthread_create fail with EAGAIN.
    pthread_attr_t original;
    ASSERT_EQ(pthread_getattr_default_np(&original), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 46), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);

    Observed seen;
    CS_RCPtr<TestThread*> thread(new TestThread(seen, [](TestThread&) { return 0u; }));
    // pthread_create returns its error instead of reporting it through errno. With EDOM planted
    // here, a message built from errno would show the wrong number.
    errno = EDOM;
    bool threw = false;
    try {
        thread->start();
    } catch (const corvane::Exception& e) {
        threw = true;
        EXPECT_EQ(e.getMessageCode(), 0u);
    }
    // Restored before the assertions that can end the test, because the default applies to later
    // threads of the whole process.
    pthread_setattr_default_np(&original);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&original);

    ASSERT_TRUE(threw);
    ASSERT_FALSE(scope.logger->pending.empty());
    EXPECT_EQ(scope.logger->pending.back().text, L"CreateThread failed with error " + std::to_wstring(EAGAIN));
    thread.reset();
    EXPECT_EQ(seen.destroyed.wait(0), 0u) << "a failed start keeps no reference";
}

// The POSIX implementation's own wait: for the loop's end within a time, or a join.
TEST(RCThread, ThePosixImplementationWaitsForTheLoopsEndOrJoinsItsThread)
{
    MonitorScope scope;
    Observed seen;
    CS_RCPtr<TestThread*> thread(new TestThread(seen, [&](TestThread&) {
        seen.enoughCalls.set();
        return 0xFFFFFFFFu;
    }));
    // Works directly on the implementation, so the start, the stop signal and the waits below
    // bypass the thread object's own methods.
    corvane::ThreadImplMac impl(thread.get());
    // As a time, 0xFFFFFFFF asks for a join; as a result, it says that there was no thread to
    // join.
    EXPECT_EQ(impl.wait(0xFFFFFFFF), 0xFFFFFFFFu) << "not started: nothing to join";
    impl.start();
    ASSERT_EQ(seen.enoughCalls.wait(kBound), 0u);
    EXPECT_EQ(impl.wait(50), 258u) << "the loop still runs";
    impl.setStopSignal();
    EXPECT_EQ(impl.wait(kBound), 0u);
    EXPECT_TRUE(impl.hasStopped());
    // The join returns only after the thread has exited, including the last write of its
    // ExitNotice to seen, so this test needs no wait for threadExited.
    EXPECT_EQ(impl.wait(0xFFFFFFFF), 0u) << "joined";
    EXPECT_EQ(impl.wait(0xFFFFFFFF), 0xFFFFFFFFu) << "a thread is joined once";
    EXPECT_EQ(seen.onStoppedRan.wait(0), 0u);
}
