#pragma once
// The writing end of a byte ring (tagBUFFERINFO) shared with one reading thread. A write that
// finds the ring full waits for the reader, bounded by its wait time-out, and fails with
// IOException "Output buffer full timeout.", "Output buffer full wait error.", "The stream has
// been closed." (this end was closed while it would wait) or "The peer has terminated." (the
// ring is gone). Bytes copied before a failure stay in the ring.

#include "Streams/OutputStream.h"

#include <atomic>
#include <mutex>

class InputStream;
class Mutex;
class Signal;
struct tagBUFFERINFO;

class CircularByteArrayOutputStream : public OutputStream {
public:
    // waitMs bounds every wait for space.
    explicit CircularByteArrayOutputStream(unsigned int waitMs = 60000);
    ~CircularByteArrayOutputStream() override;

    // The ring's mutex, the space signal (waited on here), the data signal (set here when
    // bytes are added) and the ring record; none is owned.
    void init(Mutex* mutex, Signal* space, Signal* data, tagBUFFERINFO* ring);

    using OutputStream::write;
    void write(unsigned char b) override;
    // Copies in at most two pieces per free run and takes the mutex only to read or publish
    // positions. n = 0 only publishes the position and wakes the reader.
    void write(const unsigned char* b, int off, int n) override;
    // n bytes read from source straight into the ring, one source block read per free run;
    // a short read goes on with what arrived. A source that ends or makes no progress first
    // publishes what arrived, then raises IOException "End of file".
    void write(InputStream* source, int n);
    // Wakes a write waiting on this end, which then reports "The stream has been closed.".
    // The reading end is not told.
    void close() override;

private:
    template <class Fill>
    void writeRuns(int n, Fill&& fill);
    int room(int writePosition);
    int makeRoom(int writePosition, bool unpublished, int wanted);
    void waitForSpace(int wanted, std::unique_lock<Mutex>& lock);
    void publish(int writePosition);

    tagBUFFERINFO* m_ring = nullptr;
    Signal* m_data = nullptr;
    Signal* m_space = nullptr;
    Mutex* m_mutex = nullptr;
    std::atomic<bool> m_closed{false};
    unsigned int m_waitMs;
    // The read position as this end last looked at it; only the writing thread uses it.
    int m_readSeen = 0;
    // The write position as this end last published it; -1 until its first write after init,
    // so that the owner may still place the positions until then.
    int m_writePosition = -1;
};
