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
    if (n >= m_size) {
        // The buffered bytes and the block leave together: on a socket, one system call (a
        // framed packet's header and payload in one send).
        m_out->writeGathered(m_buf, m_count, b + off, n);
        m_count = 0;
        return;
    }
    if (n > m_size - m_count)
        flushBuffer();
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
