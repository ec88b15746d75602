#include "Streams/CircularByteArrayInputStream.h"

#include "Streams/RingAccess.h"

#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <algorithm>
#include <cstring>

CircularByteArrayInputStream::CircularByteArrayInputStream(unsigned int waitMs) : m_waitMs(waitMs) {}

CircularByteArrayInputStream::~CircularByteArrayInputStream()
{
    m_ring = nullptr;
    m_data = nullptr;
    m_space = nullptr;
    m_mutex = nullptr;
}

void CircularByteArrayInputStream::init(Mutex* mutex, Signal* space, Signal* data, tagBUFFERINFO* ring)
{
    m_mutex = mutex;
    m_space = space;
    m_data = data;
    m_ring = ring;
}

// The bytes the ring holds; "The peer has terminated." when it is gone. Only this end moves
// the read position, and the write position is published atomically, so the count needs no
// mutex.
int CircularByteArrayInputStream::held() const
{
    ring::storage(m_ring);
    return ring::used(m_ring->readPosition, ring::peek(m_ring->writePosition), m_ring->size);
}

// With the lock held: true when the ring holds bytes. Otherwise waits once for the data signal
// and returns false with the lock released.
bool CircularByteArrayInputStream::holdsDataOrWaits(std::unique_lock<Mutex>& lock)
{
    if (held() > 0)
        return true;
    if (m_closed)
        ring::raiseClosed();
    const int seen = ring::peek(m_ring->writePosition);
    lock.unlock();
    ring::movesSoon(m_ring->writePosition, seen);
    lock.lock();
    if (held() > 0)
        return true;
    if (m_closed)
        ring::raiseClosed();
    // Says it sleeps, then looks once more: a writer that published before it did is seen now,
    // one after it sees the sleeper. The signal is reset while the lock is held: a writer sets it
    // under the lock.
    ring::publish(m_ring->readerWaiting, 1);
    if (held() > 0) {
        ring::takeSleepingReader(*m_ring);
        return true;
    }
    m_data->reset();
    lock.unlock();
    ring::waitFor(*m_data, m_waitMs, "Input timeout.", "Input wait error.");
    if (m_closed)
        ring::raiseClosed();
    return false;
}

void CircularByteArrayInputStream::waitForData()
{
    std::unique_lock<Mutex> lock(*m_mutex);
    while (!holdsDataOrWaits(lock))
        lock.lock();
}

// Copies n of the bytes the ring holds, outside the mutex (the writer does not touch bytes it
// has not been given back), then publishes the new read position and wakes the writer.
int CircularByteArrayInputStream::takeBytes(unsigned char* b, int n)
{
    const unsigned char* data = m_ring->data;
    const int size = m_ring->size;
    const int from = m_ring->readPosition;
    const int first = std::min(n, size - from);
    std::memcpy(b, data + from, static_cast<std::size_t>(first));
    if (first < n)
        std::memcpy(b + first, data, static_cast<std::size_t>(n - first));
    ring::publish(m_ring->readPosition, ring::advance(from, n, size));
    wakeWriterWithItsRoom();
    return n;
}

// Without the mutex unless a writer sleeps; the signal is then set under the mutex, which the
// writer holds from saying it sleeps until it has reset the signal.
void CircularByteArrayInputStream::wakeWriterWithItsRoom()
{
    if (ring::peek(m_ring->writerWaiting) == 0)
        return;
    std::unique_lock<Mutex> lock(*m_mutex);
    if (ring::writerHasItsRoom(*m_ring))
        m_space->set();
}

unsigned char CircularByteArrayInputStream::read()
{
    if (held() == 0)
        waitForData();
    unsigned char b;
    takeBytes(&b, 1);
    return b;
}

int CircularByteArrayInputStream::read(unsigned char* b, int off, int n)
{
    ring::storage(m_ring);
    if (b == nullptr && n > 0)
        ring::raiseTerminated();
    if (n == 1) {
        b[off] = read();
        return 1;
    }
    if (n <= 0) {
        std::unique_lock<Mutex> lock(*m_mutex);
        holdsDataOrWaits(lock);
        return 0;
    }
    int seen = held();
    if (seen == 0) {
        waitForData();
        return takeBytes(b + off, 1);
    }
    if (seen < n)
        seen = held();
    return takeBytes(b + off, std::min(n, seen));
}

int CircularByteArrayInputStream::skip(int n)
{
    if (m_closed || m_mutex == nullptr)
        ring::raiseClosed();
    ring::storage(m_ring);
    int skipped;
    {
        std::unique_lock<Mutex> lock(*m_mutex);
        skipped = std::clamp(n, 0, held());
        ring::publish(m_ring->readPosition, ring::advance(m_ring->readPosition, skipped, m_ring->size));
    }
    if (skipped > 0)
        wakeWriterWithItsRoom();
    return skipped;
}

// Bytes in the ring are counted from the two published positions, without the mutex: asking is
// frequent (every reply wait and every dispatch asks at least twice) and should cost no lock.
// The closed flag is looked at first, so that a ring still open then answers with its count as
// of that moment or later; only an empty ring that has been closed takes the mutex, to tell
// bytes written before the close from none.
int CircularByteArrayInputStream::available()
{
    ring::storage(m_ring);
    const bool closed = m_closed.load();
    const int unlocked = ring::used(ring::peek(m_ring->readPosition), ring::peek(m_ring->writePosition), m_ring->size);
    if (unlocked > 0 || !closed)
        return unlocked;
    std::unique_lock<Mutex> lock(*m_mutex);
    const int count = held();
    if (count == 0 && m_closed)
        ring::raiseClosed();
    return count;
}

void CircularByteArrayInputStream::close()
{
    if (m_mutex == nullptr) {
        m_closed = true;
        return;
    }
    std::unique_lock<Mutex> lock(*m_mutex);
    m_closed = true;
    m_data->set();
}
