#pragma once
// What both ends of a byte ring share: position arithmetic, the check that the ring still
// exists, and bounded waits on the ring's signals.

#include "Streams/tagBUFFERINFO.h"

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
