#pragma once
// Manual-reset event over one futex word: a set that finds nobody asleep makes no system call,
// and a woken waiter takes no lock.

#include "jutl/FutexWord.h"
#include "jutl/SynchronizedImpl.h"

#include <cstdint>

class SignalImplFutex : public SignalImpl {
public:
    SignalImplFutex() = default;
    // Sets the flag; by then no waiter may be left (the owner's duty).
    ~SignalImplFutex() override;
    SignalImplFutex(const SignalImplFutex&) = delete;
    SignalImplFutex& operator=(const SignalImplFutex&) = delete;

    bool set() override;
    bool reset() override;
    unsigned int wait(unsigned int ms) override;

private:
    // The word: the flag, and a mark that a waiter sleeps or is about to.
    static constexpr std::uint32_t SetBit = 1;
    static constexpr std::uint32_t SleeperBit = 2;

    corvane::FutexWord m_word;
};
