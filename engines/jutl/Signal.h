#pragma once
// Manual-reset event: set wakes every waiter and stays set until reset. Waits return 0 when the
// signal is set and 258 on time-out; 0xFFFFFFFF waits without limit, 0 does not block.
// The owner of a signal stops its waiters before destroying it; a waiter may destroy it as soon
// as its wait has returned 0, while the set that released it is still returning.

#include "jutl/WaitResult.h"

class SignalImpl;

class Signal {
public:
    Signal();
    virtual ~Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    bool set();
    bool reset();
    unsigned int wait();
    unsigned int wait(unsigned int ms);

private:
    SignalImpl* m_impl;
};
