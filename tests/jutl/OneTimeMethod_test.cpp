/*
 * Checks that a OneTimeMethod runs its body at most once, whoever calls execute and however often.
 * The call that runs the body gets a result, ResultDone or ResultBodyFailed, while other calls get
 * the status they found or waited for. A body that throws still counts as completed. The threaded
 * test uses one signal to learn that the body has been entered and another to let it finish.
 */
#include "jutl/OneTimeMethod.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// A method whose body is given by the test.
class TestMethod : public OneTimeMethod {
public:
    explicit TestMethod(std::function<void(TestMethod&, unsigned int)> body) : m_body(std::move(body)) {}
    std::atomic<int> runs{0};

protected:
    void runOnce(unsigned int argument) override
    {
        // Counted before the body is called, so a run that throws is counted too.
        ++runs;
        m_body(*this, argument);
    }

private:
    std::function<void(TestMethod&, unsigned int)> m_body;
};

TEST(OneTimeMethod, RunsItsBodyOnce)
{
    unsigned int seen = 0;
    TestMethod method([&](TestMethod& self, unsigned int argument) {
        seen = argument;
        self.setExitCode(argument * 2);
    });
    EXPECT_EQ(method.getCurrentStatus(), OneTimeMethod::StatusNotRun);
    unsigned int code = 0;
    EXPECT_EQ(method.getExitCode(&code), OneTimeMethod::ResultNotCompleted);
    // Nothing has started the method, so a zero wait times out at once.
    EXPECT_EQ(method.wait(0), OneTimeMethod::ResultTimedOut);

    EXPECT_EQ(method.execute(false, 21), OneTimeMethod::ResultDone);
    // Later calls get the status instead of ResultDone, and their argument 99 never reaches the
    // body: seen stays 21 and the exit code 42.
    EXPECT_EQ(method.execute(false, 99), OneTimeMethod::StatusCompleted);
    EXPECT_EQ(method.execute(true, 99), OneTimeMethod::StatusCompleted);
    EXPECT_EQ(method.runs, 1);
    EXPECT_EQ(seen, 21u);
    EXPECT_EQ(method.getExitCode(&code), OneTimeMethod::ResultDone);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(method.getExitCode(nullptr), OneTimeMethod::ResultNullArgument);
    EXPECT_EQ(method.wait(0), OneTimeMethod::ResultDone);
}

TEST(OneTimeMethod, ThrowingBodyCompletesWithResultTwo)
{
    TestMethod method([](TestMethod&, unsigned int) { throw std::runtime_error("body failed"); });
    EXPECT_EQ(method.execute(true, 0), OneTimeMethod::ResultBodyFailed);
    EXPECT_EQ(method.getCurrentStatus(), OneTimeMethod::StatusCompleted);
    EXPECT_EQ(method.wait(INFINITE), OneTimeMethod::ResultDone);
}

TEST(OneTimeMethod, BodyThatWaitsForItselfIsNotBlocked)
{
    unsigned int fromWait = 0;
    unsigned int fromExecute = 0;
    TestMethod method([&](TestMethod& self, unsigned int) {
        // The run cannot end while its own body waits for it, so both calls must return
        // StatusRunning at once, even with INFINITE.
        fromWait = self.wait(INFINITE);
        fromExecute = self.execute(true, 0);
    });
    EXPECT_EQ(method.execute(true, 0), OneTimeMethod::ResultDone);
    EXPECT_EQ(fromWait, OneTimeMethod::StatusRunning);
    EXPECT_EQ(fromExecute, OneTimeMethod::StatusRunning);
}

TEST(OneTimeMethod, OtherCallersSeeTheRunAndMayWaitForIt)
{
    Signal inBody;
    Signal release;
    TestMethod method([&](TestMethod&, unsigned int) {
        inBody.set();
        release.wait(20000);
    });
    std::thread runner([&] { EXPECT_EQ(method.execute(false, 0), OneTimeMethod::ResultDone); });
    // From here on the body is known to be running, and it stays so until release is set.
    ASSERT_EQ(inBody.wait(20000), WAIT_OBJECT_0);

    EXPECT_EQ(method.getCurrentStatus(), OneTimeMethod::StatusRunning);
    EXPECT_EQ(method.execute(false, 0), OneTimeMethod::StatusRunning);
    EXPECT_EQ(method.wait(10), OneTimeMethod::ResultTimedOut);
    unsigned int waitedStatus = 0;
    // May reach execute before or after the release; it gets StatusCompleted either way, by
    // waiting or by finding the run finished.
    std::thread latecomer([&] { waitedStatus = method.execute(true, 0); });
    release.set();
    latecomer.join();
    runner.join();
    EXPECT_EQ(waitedStatus, OneTimeMethod::StatusCompleted);
    EXPECT_EQ(method.runs, 1);
}

} // namespace
