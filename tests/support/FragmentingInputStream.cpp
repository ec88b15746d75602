/*
 * Delivers bytes in pieces of limited size, either from another stream or from its own store, and
 * counts what was asked for and handed out. The store has two parts read in sequence: m_bytes from
 * m_head on, then the lent range. next finds the part to read from and consume moves past the
 * bytes taken. append and lend first copy any lent rest into m_bytes, which keeps the bytes in
 * order.
 */
#include "tests/support/FragmentingInputStream.h"

#include "Streams/IOException.h"

#include <algorithm>
#include <cstring>

FragmentingInputStream::FragmentingInputStream(std::vector<unsigned char> bytes, int chunk)
    : m_bytes(std::move(bytes)), m_chunk(std::max(chunk, 1))
{
}

FragmentingInputStream::FragmentingInputStream(InputStream* source, int chunk)
    : m_source(source), m_chunk(std::max(chunk, 1))
{
}

void FragmentingInputStream::setChunk(int chunk)
{
    m_chunk = std::max(chunk, 1);
}

unsigned char FragmentingInputStream::read()
{
    // Single-byte reads move the position but are not counted as block reads.
    if (m_source != nullptr) {
        unsigned char const byte = m_source->read();
        ++m_position;
        return byte;
    }
    if (size() == 0)
        throw IOException("End of File");
    size_t count = 0;
    unsigned char const byte = *next(count);
    consume(1);
    return byte;
}

int FragmentingInputStream::read(unsigned char* b, int off, int n)
{
    ++m_blockReads;
    // Records the size asked for, before it is cut to the chunk.
    m_largestRequest = std::max(m_largestRequest, n);
    if (n <= 0)
        return 0;
    int count;
    if (m_source != nullptr) {
        count = m_source->read(b, off, std::min(n, m_chunk));
    } else {
        if (size() == 0)
            return -1;
        size_t there = 0;
        unsigned char const* from = next(there);
        // One read never crosses from the queue into the lent bytes. With 3 bytes queued, 5 lent,
        // a chunk of 8 and n of 10, the first read returns 3 and the second 5.
        count = static_cast<int>(std::min({static_cast<size_t>(n), static_cast<size_t>(m_chunk), there}));
        std::memcpy(b + off, from, static_cast<size_t>(count));
        consume(static_cast<size_t>(count));
        return count;
    }
    // A negative end-of-stream result from the source is passed on without moving the position.
    if (count > 0)
        m_position += static_cast<size_t>(count);
    return count;
}

int FragmentingInputStream::available()
{
    if (m_available == Available::Nothing)
        return 0;
    int const arrived = m_source != nullptr ? m_source->available() : static_cast<int>(size());
    return m_available == Available::Everything ? arrived : std::min(arrived, m_chunk);
}

void FragmentingInputStream::append(std::vector<unsigned char> const& bytes)
{
    append(bytes.data(), bytes.size());
}

unsigned char const* FragmentingInputStream::next(size_t& count) const
{
    if (m_head < m_bytes.size()) {
        count = m_bytes.size() - m_head;
        return m_bytes.data() + m_head;
    }
    count = static_cast<size_t>(m_lentEnd - m_lent);
    return m_lent;
}

void FragmentingInputStream::consume(size_t n)
{
    // n must not exceed the count that next gave, as only one of the two parts is advanced.
    m_position += n;
    if (m_head < m_bytes.size())
        m_head += n;
    else
        m_lent += n;
}

void FragmentingInputStream::keepLent()
{
    unsigned char const* lent = m_lent;
    unsigned char const* end = m_lentEnd;
    // Cleared before the call to append, which calls keepLent again: with the range still set, the
    // two would call each other without end.
    m_lent = m_lentEnd = nullptr;
    if (lent != end)
        append(lent, static_cast<size_t>(end - lent));
}

void FragmentingInputStream::lend(unsigned char const* data, size_t n)
{
    keepLent();
    m_lent = data;
    m_lentEnd = data + n;
}

void FragmentingInputStream::append(unsigned char const* data, size_t n)
{
    keepLent();
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
    } else if (m_head > m_bytes.size() / 2) {
        // The read part is dropped only once it is more than half of the vector, so fewer bytes
        // are moved than were read. With 10 bytes and m_head at 6, the last 4 move to the front;
        // at 5 everything stays in place.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    // data must not point into m_bytes, whose contents may just have moved.
    m_bytes.insert(m_bytes.end(), data, data + n);
}
