#pragma once
// The reading end of a byte ring (tagBUFFERINFO) shared with one writing thread. The stream
// never ends by itself: a read waits for data, bounded by its wait time-out, and fails with
// IOException "Input timeout.", "Input wait error.", "The stream has been closed." (this end
// was closed while the ring is empty) or "The peer has terminated." (the ring is gone).

#include "Streams/InputStream.h"

#include <atomic>
#include <mutex>

class Mutex;
class Signal;
struct tagBUFFERINFO;

class CircularByteArrayInputStream : public InputStream {
public:
    // waitMs bounds every wait for data.
    explicit CircularByteArrayInputStream(unsigned int waitMs = 10000);
    ~CircularByteArrayInputStream() override;

    // The ring's mutex, the space signal (set here when bytes are taken), the data signal
    // (waited on here) and the ring record; none is owned.
    virtual void init(Mutex* mutex, Signal* space, Signal* data, tagBUFFERINFO* ring);

    using InputStream::read;
    unsigned char read() override;
    // On a ring that holds bytes: up to n of them at once. On an empty ring: waits, then
    // returns exactly one byte. n = 0 waits once for data without taking any and returns 0.
    int read(unsigned char* b, int off, int n) override;
    // Up to n of the bytes the ring holds; never waits.
    int skip(int n) override;
    int available() override;
    // Wakes a read waiting on this end, which then reports "The stream has been closed.".
    // Bytes still in the ring can be read afterwards. The writing end is not told.
    void close() override;

private:
    int held() const;
    bool holdsDataOrWaits(std::unique_lock<Mutex>& lock);
    void waitForData();
    int takeBytes(unsigned char* b, int n);
    void wakeWriterWithItsRoom();

    tagBUFFERINFO* m_ring = nullptr;
    Signal* m_data = nullptr;
    Signal* m_space = nullptr;
    Mutex* m_mutex = nullptr;
    std::atomic<bool> m_closed{false};
    unsigned int m_waitMs;
};
