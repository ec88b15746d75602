#pragma once
// What both ends of a byte ring share: position arithmetic, the check that the ring still
// exists, and bounded waits on the ring's signals.

#include "Streams/tagBUFFERINFO.h"

#include <atomic>

class Signal;

namespace ring {

// Both positions lie in [0, size), so their distance and an advance wrap with one compare
// instead of a division, which would cost more than the rest of a small read or write.

// Bytes the ring holds.
inline int used(int readPosition, int writePosition, int size)
{
    const int distance = writePosition - readPosition;
    return distance < 0 ? distance + size : distance;
}

// position moved on by count bytes, 0 <= count <= size, wrapping at the end of the storage.
inline int advance(int position, int count, int size)
{
    const int moved = position + count;
    return moved >= size ? moved - size : moved;
}

// Bytes that can be added; one byte always stays free.
inline int freeSpace(int readPosition, int writePosition, int size)
{
    return size - 1 - used(readPosition, writePosition, size);
}

// The positions and the two waiting fields are shared without the mutex on the busy path:
// each end publishes its position and then looks whether the other sleeps, while an end that
// goes to sleep says so and then looks at the position once more. Both pairs are sequentially
// consistent, so either the sleeper sees the new position or the publisher sees the sleeper.
inline void publish(int& field, int value)
{
    std::atomic_ref<int>(field).store(value);
}

inline int peek(int& field)
{
    return std::atomic_ref<int>(field).load();
}

// Before an end sleeps on its signal it looks a few hundred times whether the other end has
// moved meanwhile: a thread that is about to hand over bytes or room is usually a fraction of
// a microsecond away, and sleeping and waking costs several. True when the position moved
// away from seen; the caller then takes the mutex and looks again as usual.
bool movesSoon(int& position, int seen);

// Whether a reader sleeps on the data signal; it is woken once, so the field is cleared for the
// setter of the signal.
inline bool takeSleepingReader(tagBUFFERINFO& ring)
{
    return std::atomic_ref<int>(ring.readerWaiting).exchange(0) != 0;
}

// Whether a writer sleeps on the space signal and the room it waits for is there now.
inline bool writerHasItsRoom(tagBUFFERINFO& ring)
{
    const int wanted = peek(ring.writerWaiting);
    return wanted > 0 && freeSpace(peek(ring.readPosition), peek(ring.writePosition), ring.size) >= wanted;
}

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
