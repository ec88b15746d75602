#pragma once
// The loop of an RCThread and its state, apart from how the thread itself is made.

#include "cs/CS_RCPtr.h"
#include "cs/RCThread.h"
#include "cs/RunningThreads.h"
#include "jutl/Signal.h"

#include <pthread.h>

#include <atomic>

namespace corvane {

class ThreadImpl {
public:
    // Results of run().
    static constexpr unsigned int kStopped = 5;
    static constexpr unsigned int kWouldBlock = 3;
    static constexpr unsigned int kFailed = 0;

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

    // Runs onStarted and the loop on the calling thread until the stop signal, then onStopped:
    // kStopped. A doWork or onStarted that throws ends the loop at once: kWouldBlock for the
    // framework's would-block code WouldBlock (recorded messages discarded), kFailed otherwise
    // (logged). Either way the thread counts as stopped and lets go of its owner.
    unsigned int run();

    bool hasStarted() const { return m_started.load(); }
    bool hasStopped() const { return m_stopped.load(); }
    unsigned int waitForStopSignal(unsigned int ms) { return m_stopSignal.wait(ms); }

protected:
    // The counted reference through which the running thread keeps its owner alive: taken before
    // the thread is created, dropped when the loop ends.
    void holdOwner() { m_thread = m_owner; }
    void dropOwner() { m_thread.reset(); }
    CS_RCPtr<RCThread*> getOwner() const { return m_thread; }

    RunningThreads::Ticket m_ticket = 0; // the thread among the running ones, once created

private:
    // Ends the loop: the stopped flag is set and the owner let go.
    void finish();

    RCThread* m_owner;
    std::atomic<unsigned int> m_exitCode{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopped{false};
    Signal m_stopSignal;
    CS_RCPtr<RCThread*> m_thread;
};

} // namespace corvane
