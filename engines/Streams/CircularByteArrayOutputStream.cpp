#include "Streams/CircularByteArrayOutputStream.h"

#include "Streams/IOException.h"
#include "Streams/InputStream.h"
#include "Streams/RingAccess.h"

#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <algorithm>
#include <cstring>

CircularByteArrayOutputStream::CircularByteArrayOutputStream(unsigned int waitMs) : m_waitMs(waitMs) {}

CircularByteArrayOutputStream::~CircularByteArrayOutputStream()
{
    m_closed = true;
    m_ring = nullptr;
    m_data = nullptr;
    m_space = nullptr;
    m_mutex = nullptr;
}

void CircularByteArrayOutputStream::init(Mutex* mutex, Signal* space, Signal* data, tagBUFFERINFO* ring)
{
    m_mutex = mutex;
    m_space = space;
    m_data = data;
    m_ring = ring;
    m_readSeen = ring != nullptr ? ring::peek(ring->readPosition) : 0;
    m_writePosition = -1;
}

// Called with the lock held on a full ring after the write position has been published:
// publishes what the writer still needs, waits once for the reader (the lock is released
// meanwhile) and returns with the lock held again.
void CircularByteArrayOutputStream::waitForSpace(int wanted, std::unique_lock<Mutex>& lock)
{
    ring::publish(m_ring->writerWaiting, wanted);
    // The reader may have made the room between the last look and the line above.
    if (room(m_ring->writePosition) >= wanted) {
        ring::publish(m_ring->writerWaiting, 0);
        return;
    }
    // Reset while the lock is held: a reader that finds this writer waiting sets the signal
    // under the lock, after it has published.
    m_space->reset();
    lock.unlock();
    try {
        if (m_closed)
            ring::raiseClosed();
        ring::waitFor(*m_space, m_waitMs, "Output buffer full timeout.", "Output buffer full wait error.");
        if (m_closed)
            ring::raiseClosed();
    } catch (const IOException&) {
        lock.lock();
        ring::publish(m_ring->writerWaiting, 0);
        throw;
    }
    lock.lock();
    ring::publish(m_ring->writerWaiting, 0);
}

// Without the mutex unless the reader sleeps: then its signal is set under the mutex, which the
// reader holds from saying it sleeps until it has reset the signal.
void CircularByteArrayOutputStream::publish(int writePosition)
{
    m_writePosition = writePosition;
    ring::publish(m_ring->writePosition, writePosition);
    if (ring::peek(m_ring->readerWaiting) == 0)
        return;
    std::unique_lock<Mutex> lock(*m_mutex);
    if (ring::takeSleepingReader(*m_ring))
        m_data->set();
}

// The room left as the read position is now; only this end moves the write position, and the
// read position is published atomically, so the count needs no mutex.
int CircularByteArrayOutputStream::room(int writePosition)
{
    ring::storage(m_ring);
    m_readSeen = ring::peek(m_ring->readPosition);
    return ring::freeSpace(m_readSeen, writePosition, m_ring->size);
}

// On a full ring: publishes what was written, gives the reader a moment, and then waits for
// it. Returns the room there is now.
int CircularByteArrayOutputStream::makeRoom(int writePosition, bool unpublished, int wanted)
{
    std::unique_lock<Mutex> lock(*m_mutex);
    ring::storage(m_ring);
    ring::publish(m_ring->writePosition, writePosition);
    if (unpublished && ring::takeSleepingReader(*m_ring))
        m_data->set();
    const int seen = ring::peek(m_ring->readPosition);
    lock.unlock();
    ring::movesSoon(m_ring->readPosition, seen);
    lock.lock();
    if (room(writePosition) == 0)
        waitForSpace(wanted, lock);
    return room(writePosition);
}

// Adds n bytes, each contiguous free run filled by fill(destination, count), which returns
// the bytes it stored (fewer goes on with what arrived, none ends the write). The bytes are
// copied outside the mutex into space the reader has given up; the write position is
// published before every wait and at the end, also when the write fails.
template <class Fill>
void CircularByteArrayOutputStream::writeRuns(int n, Fill&& fill)
{
    unsigned char* data = ring::storage(m_ring);
    const int size = m_ring->size;
    // This end's own copy: the reader watches the record's line, so a look at it there would
    // fetch the line once more before each publish takes it from the reader.
    int writePosition = m_writePosition >= 0 ? m_writePosition : m_ring->writePosition;

    struct PublishAtEnd {
        CircularByteArrayOutputStream& end;
        const int& position;
        ~PublishAtEnd() { end.publish(position); }
    } publishAtEnd{*this, writePosition};

    // The read position last seen can only show less room than there is: the reader only ever
    // gives room back. So the writer looks at the reader's line only when it is short.
    int free = ring::freeSpace(m_readSeen, writePosition, size);
    if (free < n)
        free = room(writePosition);
    int remaining = n;
    bool unpublished = false;
    while (remaining > 0) {
        if (free == 0)
            free = room(writePosition);
        if (free == 0) {
            free = makeRoom(writePosition, unpublished, std::min(size / 2, remaining));
            unpublished = false;
            data = ring::storage(m_ring);
            continue;
        }
        const int stored = fill(data + writePosition, std::min({free, size - writePosition, remaining}));
        if (stored <= 0)
            throw IOException("End of file");
        writePosition = ring::advance(writePosition, stored, size);
        free -= stored;
        remaining -= stored;
        unpublished = true;
    }
}

void CircularByteArrayOutputStream::write(unsigned char b)
{
    writeRuns(1, [b](unsigned char* to, int) {
        *to = b;
        return 1;
    });
}

void CircularByteArrayOutputStream::write(const unsigned char* b, int off, int n)
{
    if (b == nullptr && n > 0)
        ring::raiseTerminated();
    const unsigned char* from = b + off;
    writeRuns(n, [&from](unsigned char* to, int count) {
        std::memcpy(to, from, static_cast<std::size_t>(count));
        from += count;
        return count;
    });
}

void CircularByteArrayOutputStream::write(InputStream* source, int n)
{
    if (n == 1) {
        write(source->read());
        return;
    }
    writeRuns(n, [source](unsigned char* to, int count) { return source->read(to, count); });
}

void CircularByteArrayOutputStream::close()
{
    if (m_mutex == nullptr) {
        m_closed = true;
        return;
    }
    std::unique_lock<Mutex> lock(*m_mutex);
    m_closed = true;
    m_space->set();
}
