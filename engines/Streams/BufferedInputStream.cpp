/*
 * Serves reads from a block fetched from the wrapped stream, and can go back to a marked position.
 * The unread bytes lie from m_pos up to m_count; when they run out, fill fetches more, keeping
 * everything from the mark on while a mark is set.
 */
#include "Streams/BufferedInputStream.h"

#include "Streams/IOException.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDefaultSize = 1500;

} // namespace

BufferedInputStream::BufferedInputStream(InputStream* in) : BufferedInputStream(in, kDefaultSize) {}

// At least one byte is allocated, so that fill has room to read into even for a zero or negative
// size. A mark position of -1 means no mark.
BufferedInputStream::BufferedInputStream(InputStream* in, int size)
    : FilterInputStream(in),
      m_buf(new unsigned char[static_cast<std::size_t>(std::max(size, 1))]),
      m_size(std::max(size, 1)),
      m_count(0),
      m_pos(0),
      m_markPos(-1),
      m_markLimit(0)
{
}

BufferedInputStream::~BufferedInputStream()
{
    delete[] m_buf;
}

void BufferedInputStream::fill()
{
    if (m_markPos < 0) {
        m_pos = 0;
    } else if (m_pos >= m_size) {
        // The buffer is full, so the bytes before the mark are dropped first: mark 1000 and
        // position 1500 become 0 and 500. With the mark already at 0, the buffer doubles up to the
        // mark limit (1500, 3000, 4000 for a limit of 4000), and at that limit the mark is given
        // up.
        if (m_markPos > 0) {
            const int kept = m_pos - m_markPos;
            std::memmove(m_buf, m_buf + m_markPos, static_cast<std::size_t>(kept));
            m_pos = kept;
            m_markPos = 0;
        } else if (m_size >= m_markLimit) {
            m_markPos = -1;
            m_pos = 0;
        } else {
            const int grown = static_cast<int>(std::min<long long>(2LL * m_pos, m_markLimit));
            auto* buf = new unsigned char[static_cast<std::size_t>(grown)];
            std::memcpy(buf, m_buf, static_cast<std::size_t>(m_pos));
            delete[] m_buf;
            m_buf = buf;
            m_size = grown;
        }
    }
    // Set before the read, so that a read that brings nothing leaves m_pos equal to m_count, which
    // callers take as the end.
    m_count = m_pos;
    const int got = m_in->read(m_buf, m_pos, m_size - m_pos);
    if (got > 0)
        m_count += got;
}

unsigned char BufferedInputStream::read()
{
    if (m_pos >= m_count) {
        fill();
        if (m_pos >= m_count)
            throw IOException("End of File");
    }
    return m_buf[m_pos++];
}

int BufferedInputStream::read(unsigned char* b, int off, int n)
{
    int buffered = m_count - m_pos;
    if (buffered <= 0) {
        // A large request skips the buffer, but not while a mark is set, since reset needs the
        // bytes kept.
        if (n >= m_size && m_markPos < 0)
            return m_in->read(b, off, n);
        fill();
        buffered = m_count - m_pos;
        if (buffered <= 0)
            return -1;
    }
    const int copied = std::max(0, std::min(buffered, n));
    if (copied > 0)
        std::memcpy(b + off, m_buf + m_pos, static_cast<std::size_t>(copied));
    m_pos += copied;
    // Goes on only while the source reports bytes available, so a partly filled request returns
    // short instead of waiting. An end met after some bytes were copied yields their count, not
    // -1.
    if (copied >= n || m_in->available() <= 0)
        return copied;
    const int rest = read(b, off + copied, n - copied);
    return rest < 0 ? copied : copied + rest;
}

int BufferedInputStream::skip(int n)
{
    if (n < 0)
        return 0;
    // With 100 bytes buffered, skip(250) uses those up and passes 150 on to the source.
    const int buffered = m_count - m_pos;
    if (buffered >= n) {
        m_pos += n;
        return n;
    }
    m_pos = m_count;
    return buffered + m_in->skip(n - buffered);
}

int BufferedInputStream::available()
{
    return (m_count - m_pos) + m_in->available();
}

void BufferedInputStream::mark(int limit)
{
    // The limit is not checked here; only fill consults it, once the buffer is full.
    m_markLimit = limit;
    m_markPos = m_pos;
}

void BufferedInputStream::reset()
{
    if (m_markPos < 0)
        throw IOException("Resetting to invalid mark");
    // The mark stays set, so the same bytes can be read again more than once.
    m_pos = m_markPos;
}

bool BufferedInputStream::markSupported()
{
    return true;
}
