#pragma once
// Runs its body at most once, however many threads call execute; later callers may wait for the
// run to end. Status values: 6 not yet run, 4 running, 3 completed, 5 destroyed.

#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <pthread.h>

class OneTimeMethod {
public:
    static constexpr unsigned int StatusNotRun = 6;
    static constexpr unsigned int StatusRunning = 4;
    static constexpr unsigned int StatusCompleted = 3;
    static constexpr unsigned int StatusDestroyed = 5;

    static constexpr unsigned int ResultDone = 8;
    static constexpr unsigned int ResultBodyFailed = 2;
    static constexpr unsigned int ResultNullArgument = 1;
    static constexpr unsigned int ResultNotCompleted = 7;
    static constexpr unsigned int ResultTimedOut = 9;
    static constexpr unsigned int ResultWaitFailed = 1;

    OneTimeMethod();
    virtual ~OneTimeMethod();
    OneTimeMethod(const OneTimeMethod&) = delete;
    OneTimeMethod& operator=(const OneTimeMethod&) = delete;

    // The first call runs the body with the argument and returns 8 (2 when the body threw; the
    // run counts as completed). A later call returns the status; with waitIfRunning it first
    // waits for the run to end. Called from the body itself it returns 4 without waiting.
    unsigned int execute(bool waitIfRunning, unsigned int argument);
    unsigned int getCurrentStatus();
    // 8 with the exit code stored into out once completed; 7 before; 1 for a null out.
    unsigned int getExitCode(unsigned int* out);
    void setExitCode(unsigned int code);
    // 8 when the run has ended, 9 on time-out, 1 on another failure; 4 at once when called by
    // the body itself.
    unsigned int wait(unsigned int ms);

protected:
    virtual void runOnce(unsigned int argument) = 0;

private:
    bool calledByBody() const;

    Signal m_done;
    unsigned int m_exitCode;
    Mutex m_mutex;
    unsigned int m_status;
    pthread_t m_runningThread;
    bool m_hasRunningThread;
};
