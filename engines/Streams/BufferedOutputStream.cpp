#include "Streams/BufferedOutputStream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDefaultSize = 1500;

} // namespace

BufferedOutputStream::BufferedOutputStream(OutputStream* out) : BufferedOutputStream(out, kDefaultSize) {}

BufferedOutputStream::BufferedOutputStream(OutputStream* out, int size)
    : FilterOutputStream(out),
      m_buf(new unsigned char[static_cast<std::size_t>(std::max(size, 1))]),
      m_size(std::max(size, 1)),
      m_count(0)
{
}

BufferedOutputStream::~BufferedOutputStream()
{
    delete[] m_buf;
}

void BufferedOutputStream::flushBuffer()
{
    m_out->write(m_buf, 0, m_count);
    m_count = 0;
}

void BufferedOutputStream::write(unsigned char b)
{
    if (m_count >= m_size)
        flushBuffer();
    m_buf[m_count++] = b;
}

void BufferedOutputStream::write(const unsigned char* b, int off, int n)
{
    if (n >= m_size || n > m_size - m_count) {
        // A block of the buffer size or one that does not fit in the room left leaves at once
        // with the buffered bytes, in one gathered write: on a socket, one system call, where
        // sending the buffer alone and keeping the block would cost a second one later (a
        // framed packet's header and a payload of more than the room left).
        m_out->writeGathered(m_buf, m_count, b + off, n);
        m_count = 0;
        return;
    }
    if (n > 0) {
        std::memcpy(m_buf + m_count, b + off, static_cast<std::size_t>(n));
        m_count += n;
    }
}

void BufferedOutputStream::flush()
{
    flushBuffer();
    m_out->flush();
}
