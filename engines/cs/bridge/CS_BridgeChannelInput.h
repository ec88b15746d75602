#pragma once
// The input of a bridge channel: its ring and, behind the ring's bytes, an overflow that takes
// what a delivery for a reply wait finds no room for in the ring. A reply larger than the ring
// then goes from the thread that reads the connection to its waiter without the two taking
// turns at the ring a ring's worth at a time: the delivering thread does not sleep for room,
// and the waiter reads the reply in large blocks. Without a reply wait the ring works as it always
// does, the delivery waiting for room while the ring is full.
//
// Order: once the overflow holds bytes, every delivery goes into it until the reader has taken
// them all, and the reader takes overflow bytes only when the ring is empty; so the bytes are
// read in the order in which they were delivered. One delivering thread and one reader at a
// time, as for the ring.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Streams/CircularByteArrayInputStream.h"

struct tagBUFFERINFO;

class CS_BridgeChannelInput : public InputStream {
public:
    // The most the overflow holds; a delivery beyond it waits for the reader to take bytes, as
    // it would wait for room in a full ring. A batch's payload fits.
    static constexpr int OverflowLimit = 262144;
    // The most overflow storage kept once the reader has taken every byte.
    static constexpr int KeptCapacity = 81920;

    // Reads the ring through ring, whose record is info; neither is owned. writerWaitMs bounds a
    // delivery's wait for room in the overflow.
    CS_BridgeChannelInput(CircularByteArrayInputStream& ring, tagBUFFERINFO& info, unsigned int writerWaitMs);

    // ---- the delivering thread ----

    // Takes n bytes (at most OverflowLimit) into the overflow when it already holds bytes, or
    // when replyWaits and the ring has no room for them; false when they are to go into the ring. Waits while the
    // overflow is at its limit; IOException "Output buffer full timeout." when the reader takes
    // nothing for the writer's wait time, "The stream has been closed." once closed.
    bool overflow(unsigned char const* bytes, int n, bool replyWaits);
    // Whether a delivery waits for room in the overflow.
    bool isWaitingForRoom();

    // ---- the reader ----

    using InputStream::read;
    // The ring's bytes first, then the overflow's; waits in the ring when both are empty (the
    // ring's rules for a read that finds it empty hold).
    unsigned char read() override;
    int read(unsigned char* b, int off, int n) override;
    int skip(int n) override;
    // The bytes of the ring and of the overflow.
    int available() override;
    // Bytes in the overflow.
    int overflowBytes();
    // Closes the ring's reading end and wakes a delivery that waits for room in the overflow.
    void close() override;

private:
    int ringBytes() const;
    // With the lock held: whether the next bytes to read are the overflow's.
    bool overflowFirst() const;
    // With the lock held: up to n bytes from the overflow into b (skipped when b is null).
    int takeOverflow(unsigned char* b, int n);

    CircularByteArrayInputStream& m_ring;
    tagBUFFERINFO& m_info;
    unsigned int const m_writerWaitMs;
    std::mutex m_mutex;  // the overflow and the flags below
    std::condition_variable m_taken;
    std::vector<unsigned char> m_bytes;  // the overflow's bytes not read yet start at m_head
    size_t m_head = 0;
    // The overflow's bytes not read yet, written under the mutex with the overflow, read without
    // it by available() and overflowBytes().
    std::atomic<int> m_overflowed{0};
    bool m_writerWaiting = false;
    bool m_closed = false;
};
