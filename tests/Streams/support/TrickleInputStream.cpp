/*
 * Serves bytes from a growing vector in limited chunks and records how it was read. All reads
 * advance the same position, and append adds behind it, so a source that reported its end can
 * deliver again.
 */
#include "tests/Streams/support/TrickleInputStream.h"

#include "Streams/IOException.h"

#include <algorithm>
#include <cstring>

// A chunk below 1 is raised to 1, since block reads would otherwise return 0 and never reach the
// end.
TrickleInputStream::TrickleInputStream(std::vector<unsigned char> bytes, int chunk)
    : m_bytes(std::move(bytes)), m_chunk(std::max(chunk, 1))
{
}

unsigned char TrickleInputStream::read()
{
    if (m_pos >= m_bytes.size())
        throw IOException("End of File");
    return m_bytes[m_pos++];
}

int TrickleInputStream::read(unsigned char* b, int off, int n)
{
    ++m_blockReads;
    m_largestRequest = std::max(m_largestRequest, n);
    if (m_pos >= m_bytes.size())
        return -1;
    // The smallest limit wins: with n 10, chunk 4 and 3 bytes left, 3 are copied. A negative n
    // counts as 0.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(n, 0)),
                                        static_cast<std::size_t>(m_chunk), m_bytes.size() - m_pos});
    std::memcpy(b + off, m_bytes.data() + m_pos, count);
    m_pos += count;
    return static_cast<int>(count);
}

int TrickleInputStream::available()
{
    if (!m_reportAvailable)
        return 0;
    return static_cast<int>(std::min(static_cast<std::size_t>(m_chunk), m_bytes.size() - m_pos));
}

void TrickleInputStream::append(const std::vector<unsigned char>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}
