#pragma once
// A 32-bit word that threads sleep on until it changes and that others wake by its address:
// the kernel's futex, for waits that must cost no system call while nobody sleeps.

#include <atomic>
#include <cstdint>
#include <ctime>

namespace corvane {

class FutexWord {
public:
    explicit FutexWord(std::uint32_t initial = 0) : m_word(initial) {}
    FutexWord(const FutexWord&) = delete;
    FutexWord& operator=(const FutexWord&) = delete;

    std::atomic<std::uint32_t>& word() { return m_word; }

    // Sleeps while the word still holds `seen`, until a wake or the monotonic `deadline`
    // (nullptr: no limit; jutl/MACOSX/MonotonicCondition.h makes one). Returns false only when
    // the deadline has passed; a true return may be a spurious wake-up or a change already made
    // before the call, so callers look again.
    bool waitWhile(std::uint32_t seen, const timespec* deadline);

    // Wake up to `count` sleepers of the word at `address`. Takes the address, not the object,
    // so that a setter may wake after the waiter is free to destroy the word: the kernel only
    // looks the address up and touches no memory there.
    static void wake(std::atomic<std::uint32_t>* address, int count);
    static void wakeAll(std::atomic<std::uint32_t>* address);

private:
    std::atomic<std::uint32_t> m_word;
};

}  // namespace corvane
