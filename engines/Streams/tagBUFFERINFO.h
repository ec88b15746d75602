#pragma once
// The shared record of a byte ring between one writing and one reading thread. Its creator
// owns it, its storage, the ring's mutex and its two signals, and hands all four to both ends.
// The ring is empty when the positions are equal and full when the write position is one
// behind the read position: one byte always stays free. Each end wakes the other only when it
// sleeps and what it waits for is there, so that a busy pair passes bytes without sleeping and
// waking at every read and write.
//
// Each position has a cache line of its own, and the fields that are written only when an end
// goes to sleep share a third one with the size and the storage: an end that publishes its
// position then takes no line away from the other end's reads of what does not change.

struct tagBUFFERINFO {
    static constexpr int LineSize = 64;

    // Next byte to read; changed only by the reading end, published atomically (RingAccess.h).
    alignas(LineSize) int readPosition;
    // Where the next byte goes; changed only by the writing end, published atomically.
    alignas(LineSize) int writePosition;
    // Bytes of the storage.
    alignas(LineSize) int size;
    // 0, or what a blocked writer still needs; the owner may read it too.
    int writerWaiting;
    // The storage; null once the ring is gone.
    unsigned char* data;
    // 1 while the reading end sleeps on the data signal (until a writer wakes it), else 0: a
    // writer sets the signal only then. The reading end likewise wakes a sleeping writer only
    // once the room it waits for (writer waiting) is there.
    int readerWaiting;
};
