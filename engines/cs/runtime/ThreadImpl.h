#pragma once
// The loop of an RCThread and its state, apart from how the thread itself is made.

#include "cs/CS_RCPtr.h"
#include "cs/RCThread.h"
#include "cs/runtime/RunningThreads.h"
#include "jutl/Signal.h"
#include "jutl/SimpleTimer.h"

#include <pthread.h>

#include <atomic>

namespace corvane {

class ThreadImpl {
public:
    // Results of run().
    static constexpr unsigned int kStopped = 5;
    static constexpr unsigned int kSliceUsed = 7;  // time-sliced: the slice ran out with work left
    static constexpr unsigned int kNotDue = 1;     // time-sliced: nothing more to do for now
    static constexpr unsigned int kWouldBlock = 3;
    static constexpr unsigned int kFailed = 0;
    // The time slice of a run that goes on until the loop ends.
    static constexpr unsigned int kWholeLoop = 0xFFFFFFFF;

    explicit ThreadImpl(RCThread* owner) : m_owner(owner) {}
    virtual ~ThreadImpl() = default;
    ThreadImpl(const ThreadImpl&) = delete;
    ThreadImpl& operator=(const ThreadImpl&) = delete;

    virtual unsigned int getExitCode() const { return m_exitCode.load(); }
    virtual int getPriority() const = 0;
    virtual pthread_t getThreadId() const = 0;
    virtual void setPriority(int priority) = 0;
    virtual void setStopSignal()
    {
        m_stopSignal.set();
        RunningThreads::stopping(m_ticket);
    }
    virtual void sleep(unsigned int ms) = 0;
    // Creates the thread that calls run(); throws corvane::Exception when that fails.
    virtual void start() = 0;
    // The calling thread's last error, 1 taken as 0.
    virtual unsigned int getDefaultExitCode() const;

    // Runs onStarted and the loop on the calling thread. With the slice kWholeLoop: until the
    // stop signal, each doWork followed by a wait on the stop signal for the delay it returned,
    // then onStopped: kStopped. Time-sliced (a thread manager's cooperative use): onStarted,
    // then kNotDue at once while the last delay has not passed; otherwise doWork again and
    // again while it returns 0 and asks for more work, returning kSliceUsed once the call took
    // longer than slice milliseconds, kNotDue when the work is done for now or a delay is due,
    // and kStopped (after onStopped) once the stop signal is set. A doWork or onStarted that
    // throws ends the loop at once: kWouldBlock for the framework's would-block code WouldBlock
    // (recorded messages discarded), kFailed otherwise (logged). Either way the thread counts as
    // stopped, leaves an installed thread manager and lets go of its owner; a thread not started,
    // or ended, is not run (kNotDue, kStopped).
    unsigned int run(unsigned int slice);

    bool hasStarted() const { return m_started.load(); }
    bool hasStopped() const { return m_stopped.load(); }
    unsigned int waitForStopSignal(unsigned int ms) { return m_stopSignal.wait(ms); }
    // Waits until the loop has ended: 0 once it has, 258 when ms pass first.
    unsigned int waitForLoopEnd(unsigned int ms) { return m_loopEnded.wait(ms); }

protected:
    // Around every doWork, on the running thread; for implementations that account for the
    // iterations. The defaults do nothing.
    virtual void onBeginIteration() {}
    virtual void onCompletedIteration(unsigned int, bool&) {}

    // The counted reference through which the running thread keeps its owner alive: taken before
    // the thread is created, dropped when the loop ends.
    void holdOwner() { m_thread = m_owner; }
    void dropOwner() { m_thread.reset(); }
    CS_RCPtr<RCThread*> getOwner() const { return m_thread; }

    RunningThreads::Ticket m_ticket = 0; // the thread among the running ones, once created

private:
    // Ends the loop: the stopped flag is set, the thread leaves the thread manager and the owner
    // is let go.
    void finish();
    // One doWork between the iteration hooks; the delay it returns is kept.
    void iterate(RCThread& thread, bool& moreWork);
    // The sliced loop of run(slice), after onStarted; the result of run.
    unsigned int runSliced(RCThread& thread, unsigned int slice);
    // The end of a loop through the stop signal: onStopped and the exit code.
    unsigned int stopped(RCThread& thread);

    RCThread* m_owner;
    std::atomic<unsigned int> m_exitCode{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopped{false};
    Signal m_stopSignal;
    Signal m_loopEnded;
    CS_RCPtr<RCThread*> m_thread;
    // The last value doWork returned, and the time since the last time-sliced return; used by
    // the running thread only.
    unsigned int m_delay = 0;
    SimpleTimer m_iterationTimer;
};

} // namespace corvane
