#include "jutl/MACOSX/SignalImplFutex.h"

#include "jutl/MACOSX/MonotonicCondition.h"
#include "jutl/WaitResult.h"

#include <atomic>
#include <ctime>

SignalImplFutex::~SignalImplFutex()
{
    m_word.word().store(SetBit, std::memory_order_relaxed);
}

// The exchange that shows the flag is the last touch of the object: a waiter that sees it may
// return and its owner destroy the signal at once, so the sleepers are woken by the word's
// address alone (the kernel only looks the address up; a wake that reaches a new object there
// is a spurious wake-up, which every waiter looks past).
bool SignalImplFutex::set()
{
    std::atomic<std::uint32_t>* const address = &m_word.word();
    if ((address->exchange(SetBit, std::memory_order_acq_rel) & SleeperBit) != 0)
        corvane::FutexWord::wakeAll(address);
    return true;
}

// Keeps the sleeper mark: a waiter asleep now is still woken by the next set.
bool SignalImplFutex::reset()
{
    m_word.word().fetch_and(~SetBit, std::memory_order_acq_rel);
    return true;
}

// Before sleeping a waiter marks the word, so that a set knows to wake; a set between the mark
// and the sleep changes the word, and the kernel then refuses the sleep.
unsigned int SignalImplFutex::wait(unsigned int ms)
{
    std::atomic<std::uint32_t>& word = m_word.word();
    std::uint32_t seen = word.load(std::memory_order_acquire);
    if ((seen & SetBit) != 0)
        return WAIT_OBJECT_0;
    if (ms == 0)
        return WAIT_TIMEOUT;
    // One deadline for the whole wait: spurious wake-ups do not extend it.
    timespec deadline{};
    if (ms != INFINITE)
        deadline = monotonicDeadline(ms);
    for (;;) {
        if ((seen & SetBit) != 0)
            return WAIT_OBJECT_0;
        if ((seen & SleeperBit) == 0) {
            if (!word.compare_exchange_weak(seen, seen | SleeperBit, std::memory_order_acquire))
                continue;
            seen |= SleeperBit;
        }
        bool const inTime = m_word.waitWhile(seen, ms == INFINITE ? nullptr : &deadline);
        seen = word.load(std::memory_order_acquire);
        if (!inTime)
            return (seen & SetBit) != 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
}
