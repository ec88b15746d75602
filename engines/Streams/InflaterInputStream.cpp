/*
 * Turns compressed bytes into decoded ones through two buffers of m_size bytes: readInput fills
 * m_inBuf from the source and lends it to the inflater, and decodeInto pulls decoded bytes out.
 * Small reads are served from m_outBuf between m_outPos and m_outAvailable, and large ones bypass
 * it. The block flag runs through every layer and decides whether an idle source is waited for or
 * ends the call with 0.
 */
#include "Streams/InflaterInputStream.h"

#include "Streams/IOException.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDefaultSize = 4096;
constexpr int kSkipPiece = 4096;

} // namespace

InflaterInputStream::InflaterInputStream(InputStream* in) : InflaterInputStream(in, new Inflater(), kDefaultSize) {}

InflaterInputStream::InflaterInputStream(InputStream* in, int size) : InflaterInputStream(in, new Inflater(), size) {}

InflaterInputStream::InflaterInputStream(InputStream* in, Inflater* inflater)
    : InflaterInputStream(in, inflater, kDefaultSize)
{
}

// The other constructors end here. m_size must stay declared before the two buffers, which are
// sized from it, and is at least 1: with no room to decode into, decodeInto could make no
// progress.
InflaterInputStream::InflaterInputStream(InputStream* in, Inflater* inflater, int size)
    : FilterInputStream(in),
      m_inflater(inflater),
      m_size(std::max(size, 1)),
      m_inBuf(std::make_unique<unsigned char[]>(static_cast<std::size_t>(m_size))),
      m_outBuf(std::make_unique<unsigned char[]>(static_cast<std::size_t>(m_size)))
{
}

InflaterInputStream::~InflaterInputStream() = default;

// Gives the inflater more compressed input; the bytes given, 0 when block is off and the
// stream under it has nothing available.
int InflaterInputStream::readInput(bool block)
{
    const int available = m_in->available();
    if (available <= 0 && !block)
        return 0;
    // Asks for no more than the source says it has, so the read need not wait for a full buffer.
    // With 100 bytes available and m_size 4096 it asks for 100; with 0 available and block on, it
    // asks for 4096 and waits.
    const int wanted = available > 0 ? std::min(available, m_size) : m_size;
    const int got = m_in->read(m_inBuf.get(), 0, wanted);
    // A source that delivers nothing would be asked again and again: it is at its end.
    if (got <= 0)
        throw EOFException("Unexpected end of ZLIB input stream");
    // The inflater reads m_inBuf in place, so the buffer may be refilled only once needsInput() is
    // true, as decodeInto makes sure.
    m_inflater->setInput(m_inBuf.get(), 0, got, m_size);
    return got;
}

int InflaterInputStream::decodeInto(unsigned char* b, int off, int len, bool block)
{
    int n = m_inflater->inflate(b, off, len);
    // Zero bytes can mean a finished stream, a wanted dictionary or used-up input, and one pass
    // may meet several of these, so each is tested in turn before decoding again.
    while (n == 0) {
        // Must come before the input test: twiddle keeps the unread input, so a following stream
        // already in m_inBuf is decoded without touching the source.
        if (m_inflater->finished())
            m_inflater->twiddle();
        if (m_inflater->needsDictionary())
            throw Exception("Invalid ZLIB data format");
        // readInput returns 0 only with block off; with block on it delivers bytes or throws, so a
        // blocking call does not leave the loop empty-handed.
        if (m_inflater->needsInput() && readInput(block) == 0)
            break;
        n = m_inflater->inflate(b, off, len);
    }
    return n;
}

int InflaterInputStream::fillOutBuffer(bool block)
{
    m_outPos = 0;
    m_outAvailable = decodeInto(m_outBuf.get(), 0, m_size, block);
    return m_outAvailable;
}

int InflaterInputStream::fill()
{
    return fillOutBuffer(true);
}

unsigned char InflaterInputStream::read()
{
    unsigned char b;
    return read(&b, 0, 1) == -1 ? 0xFF : b;
}

int InflaterInputStream::read(unsigned char* b, int off, int n)
{
    // A zero-length read with nothing buffered still decodes ahead, and may therefore wait or
    // throw; a negative n does nothing.
    if (n <= 0) {
        if (n == 0 && m_outPos >= m_outAvailable)
            fill();
        return 0;
    }
    int delivered = 0;
    try {
        while (delivered < n) {
            // For example, with m_size 4096, an empty buffer and n = 10000, the first pass decodes
            // straight into b. If that yields 7000 bytes, the 3000 left are below 4096 and go
            // through m_outBuf.
            if (m_outPos >= m_outAvailable && n - delivered >= m_size) {
                // Room for a whole buffer's worth: decode straight into the caller's array,
                // which spares a copy and lets zlib work in larger pieces.
                const int got = decodeInto(b, off + delivered, n - delivered, delivered == 0);
                if (got == 0)
                    break;
                delivered += got;
                continue;
            }
            if (m_outPos >= m_outAvailable) {
                // Blocking is allowed only while nothing has been delivered; later passes take
                // what is at hand, so the result may be shorter than n.
                fillOutBuffer(delivered == 0);
                if (m_outAvailable == 0)
                    break;
            }
            const int count = std::min(n - delivered, m_outAvailable - m_outPos);
            std::memcpy(b + off + delivered, m_outBuf.get() + m_outPos, static_cast<std::size_t>(count));
            m_outPos += count;
            delivered += count;
        }
    } catch (const DataFormatException& e) {
        throw Exception(e.getMessage() != nullptr ? e.getMessage() : "Invalid ZLIB data format");
    }
    return delivered;
}

int InflaterInputStream::skip(int n)
{
    unsigned char scratch[kSkipPiece];
    int skipped = 0;
    // Each pass is a read of its own, so each may wait for its first byte.
    while (skipped < n) {
        const int got = read(scratch, 0, std::min(n - skipped, kSkipPiece));
        if (got <= 0)
            break;
        skipped += got;
    }
    return skipped;
}

int InflaterInputStream::available()
{
    // Decodes ahead without blocking, so a source with bytes at hand is read here and the decoded
    // bytes are kept for the next read.
    if (m_outPos >= m_outAvailable)
        fillOutBuffer(false);
    return (m_outAvailable - m_outPos) + m_inflater->getRemaining();
}
