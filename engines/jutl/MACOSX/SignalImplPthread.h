#pragma once
// Manual-reset event over a POSIX mutex and a condition variable on the monotonic clock.

#include "jutl/SynchronizedImpl.h"

#include <atomic>
#include <pthread.h>

class SignalImplPthread : public SignalImpl {
public:
    SignalImplPthread();
    // Sets the flag, then destroys the mutex and the condition.
    ~SignalImplPthread() override;
    SignalImplPthread(const SignalImplPthread&) = delete;
    SignalImplPthread& operator=(const SignalImplPthread&) = delete;

    bool set() override;
    bool reset() override;
    unsigned int wait(unsigned int ms) override;

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    // Written under m_mutex; atomic so that the zero-time wait may read it without the lock.
    std::atomic<bool> m_set;
};
