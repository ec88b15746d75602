#pragma once
// What both ends of a byte ring share: position arithmetic, the check that the ring still
// exists, and bounded waits on the ring's signals.

#include "Streams/tagBUFFERINFO.h"

#include <atomic>

class Signal;

namespace ring {

// Bytes the ring holds.
inline int used(int readPosition, int writePosition, int size)
{
    return (writePosition - readPosition + size) % size;
}

// Bytes that can be added; one byte always stays free.
inline int freeSpace(int readPosition, int writePosition, int size)
{
    return size - 1 - used(readPosition, writePosition, size);
}

// A position is changed under the ring's mutex; the other end may also look at it without the
// mutex while it spins, so the changes and those looks are atomic.
inline void publish(int& position, int value)
{
    std::atomic_ref<int>(position).store(value, std::memory_order_release);
}

inline int peek(int& position)
{
    return std::atomic_ref<int>(position).load(std::memory_order_acquire);
}

// Before an end sleeps on its signal it looks a few hundred times whether the other end has
// moved meanwhile: a thread that is about to hand over bytes or room is usually a fraction of
// a microsecond away, and sleeping and waking costs several. True when the position moved
// away from seen; the caller then takes the mutex and looks again as usual.
bool movesSoon(int& position, int seen);

// The ring's storage; IOException "The peer has terminated." when the record or its storage
// is gone.
unsigned char* storage(const tagBUFFERINFO* ring);

// Waits up to ms for signal; a time-out raises IOException timeoutText, any other failure
// IOException errorText.
void waitFor(Signal& signal, unsigned int ms, const char* timeoutText, const char* errorText);

// IOException "The stream has been closed.".
[[noreturn]] void raiseClosed();
// IOException "The peer has terminated.".
[[noreturn]] void raiseTerminated();

} // namespace ring
