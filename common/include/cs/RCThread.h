#pragma once
// Reference-counted thread whose work is a loop: doWork is called again and again, each call
// returning the milliseconds to wait before the next one, until the stop signal ends the loop.

#include "cs/RCObject.h"

#include <pthread.h>

namespace corvane {

class ThreadImpl;

class RCThread : public RCObject {
public:
    RCThread();
    ~RCThread() override;
    RCThread(const RCThread&) = delete;
    RCThread& operator=(const RCThread&) = delete;

    // Creates the POSIX thread, which runs onStarted and then the loop, and then calls onStart on
    // the calling thread. The thread keeps the object alive until its loop has ended. Throws
    // corvane::Exception when the thread cannot be created. A thread object runs its loop once.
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
    ThreadImpl* m_impl;
};

} // namespace corvane
