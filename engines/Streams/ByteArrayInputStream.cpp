/*
 * Serves bytes from a caller's array by moving an index towards a fixed end; the array is neither
 * copied nor freed, so it must outlive the stream.
 */
#include "Streams/ByteArrayInputStream.h"

#include <algorithm>
#include <cstring>

ByteArrayInputStream::ByteArrayInputStream(unsigned char* buf, int n)
    : ByteArrayInputStream(buf, 0, n)
{
}

ByteArrayInputStream::ByteArrayInputStream(unsigned char* buf, int pos, int end)
    : m_buf(buf), m_pos(pos), m_mark(0), m_end(end)
{
}

unsigned char ByteArrayInputStream::read()
{
    if (m_pos < m_end)
        return m_buf[m_pos++];
    return 0xFF;
}

int ByteArrayInputStream::read(unsigned char* b, int off, int n)
{
    if (m_pos >= m_end)
        return -1;
    // Limits the request to what is left and turns a negative n into 0: with position 4, end 10
    // and n = 20 it copies 6 bytes.
    const int count = std::max(0, std::min(n, m_end - m_pos));
    if (count > 0)
        std::memcpy(b + off, m_buf + m_pos, static_cast<std::size_t>(count));
    m_pos += count;
    return count;
}

int ByteArrayInputStream::skip(int n)
{
    const int count = std::min(n, m_end - m_pos);
    if (count < 0)
        return 0;
    m_pos += count;
    return count;
}

int ByteArrayInputStream::available()
{
    return m_end - m_pos;
}

void ByteArrayInputStream::mark(int position)
{
    m_mark = position;
}

void ByteArrayInputStream::reset()
{
    m_pos = m_mark;
}

bool ByteArrayInputStream::markSupported()
{
    return true;
}
