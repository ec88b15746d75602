#pragma once
// The shared record of a byte ring between one writing and one reading thread. Its creator
// owns it, its storage, the ring's mutex and its two signals, and hands all four to both ends.
// The ring is empty when the positions are equal and full when the write position is one
// behind the read position: one byte always stays free. Each end wakes the other only when it
// sleeps and what it waits for is there, so that a busy pair passes bytes without sleeping and
// waking at every read and write.

struct tagBUFFERINFO {
    // Next byte to read; changed only by the reading end, under the ring's mutex.
    int readPosition;
    // Where the next byte goes; changed only by the writing end, under the ring's mutex.
    int writePosition;
    // Bytes of the storage.
    int size;
    // 0, or what a blocked writer still needs; for the owner, not read by the streams.
    int writerWaiting;
    // The storage; null once the ring is gone.
    unsigned char* data;
    // 1 while the reading end sleeps on the data signal (until a writer wakes it), else 0: a
    // writer sets the signal only then. The writing end likewise wakes a sleeping writer only
    // once the room it waits for (writer waiting) is there.
    int readerWaiting;
};
