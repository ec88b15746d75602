#pragma once
// Reference-counted thread whose work is a loop: doWork is called again and again, each call
// returning the milliseconds to wait before the next one, until the stop signal ends the loop.

#include "cs/RCObject.h"

#include <pthread.h>

namespace corvane {

class ThreadImpl;
class ThreadManager;

class RCThread : public RCObject {
public:
    // With a thread manager installed, the implementation comes from it (corvane::Exception when
    // it makes none), and start registers the thread with it. Otherwise the thread gets a POSIX
    // thread of its own.
    RCThread();
    // Hands the implementation back to the manager that made it, or deletes it.
    ~RCThread() override;
    RCThread(const RCThread&) = delete;
    RCThread& operator=(const RCThread&) = delete;

    // Creates the POSIX thread, which runs onStarted and then the loop, and then calls onStart on
    // the calling thread. The thread keeps the object alive until its loop has ended. Throws
    // corvane::Exception when the thread cannot be created. A thread object runs its loop once.
    // With a thread manager: registers the thread with it and lets its implementation start.
    void start();

    // onStop, then sets the stop signal, then wait(ms): asks the loop to end after the current
    // doWork and returns 0 at once; it does not wait for the thread to finish (see hasStopped).
    unsigned int stop(unsigned int ms);
    // Waits on the stop signal: 0 once it is set, 258 when ms pass first (0xFFFFFFFF: no limit).
    unsigned int wait(unsigned int ms);

    // The exit code, set when the loop has ended through the stop signal: the thread's last
    // error then, with 1 taken as 0.
    virtual unsigned int getExitCode() const;
    // The priority of the process (the POSIX process-priority calls).
    int getPriority() const;
    void setPriority(int priority);
    // The POSIX thread; null until started.
    pthread_t getThreadId() const;
    // Sleeps the calling thread for ms milliseconds; not cut short by the stop signal.
    void sleep(unsigned int ms);

    // Runs the loop on the calling thread, for a thread manager's time slice of ms milliseconds
    // (0xFFFFFFFF: to the loop's end). The result and the slices are ThreadImpl::run's. The
    // caller makes sure that no other thread runs the loop meanwhile.
    unsigned int run(unsigned int ms);

    // Set when the loop begins; set when the loop has ended (through the stop signal, or after
    // doWork or onStarted threw).
    bool hasStarted() const;
    bool hasStopped() const;
    bool isStopSignalSet() const;

protected:
    friend class ThreadImpl;

    // Runs on the thread; returns the milliseconds until the next call (0: at once, 0xFFFFFFFF:
    // only the stop signal ends the wait). A throw ends the loop without onStopped.
    virtual unsigned int doWork(bool& moreWork) = 0;
    // On the caller's thread, after the thread was created.
    virtual void onStart() {}
    // On the thread, before the first doWork.
    virtual void onStarted() {}
    // On the caller's thread, first in stop(); the default sets the stop signal.
    virtual void onStop();
    // On the thread, after the loop ended through the stop signal.
    virtual void onStopped() {}

private:
    ThreadManager* const m_manager;  // the manager that made m_impl, or null
    ThreadImpl* m_impl;
};

} // namespace corvane
