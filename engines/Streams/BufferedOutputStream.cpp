#include "Streams/BufferedOutputStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
    GatherPiece const piece{b + off, n};
    writeGathered(&piece, 1);
}

void BufferedOutputStream::writeGathered(const GatherPiece* pieces, int count)
{
    long long total = 0;
    for (int i = 0; i < count; ++i)
        total += std::max(pieces[i].length, 0);
    if (total >= m_size || total > m_size - m_count) {
        // Blocks of the buffer size or more, or ones that do not fit in the room left, leave at
        // once with the buffered bytes, in one gathered write: on a socket, one system call,
        // where sending the buffer alone and keeping the block would cost a second one later (a
        // framed packet's header and a payload of more than the room left).
        constexpr int StackPieces = 16;
        GatherPiece onStack[StackPieces];
        std::vector<GatherPiece> onHeap;
        GatherPiece* all = onStack;
        if (count + 1 > StackPieces) {
            onHeap.resize(static_cast<std::size_t>(count) + 1);
            all = onHeap.data();
        }
        all[0] = {m_buf, m_count};
        std::copy(pieces, pieces + count, all + 1);
        m_out->writeGathered(all, count + 1);
        m_count = 0;
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (pieces[i].length > 0) {
            std::memcpy(m_buf + m_count, pieces[i].bytes, static_cast<std::size_t>(pieces[i].length));
            m_count += pieces[i].length;
        }
    }
}

void BufferedOutputStream::flush()
{
    flushBuffer();
    m_out->flush();
}
