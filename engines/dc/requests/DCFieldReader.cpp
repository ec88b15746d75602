/*
 * Reads typed fields one after another from the request's channel, leaving points and rectangles
 * to DCCoordReader with the session's histories. Each call consumes its bytes at once, so callers
 * must ask for fields in wire order. Array readers repeat the single-field readers, and byte
 * readers work in chunks. A failed read leaves by the channel's exception, with the fields before
 * it already consumed.
 */
#include "dc/requests/DCFieldReader.h"

#include <algorithm>

#include "cs/component/CS_Channel.h"
#include "dc/requests/DCCoordReader.h"

namespace {

// Arrays reserve at most this many elements before their elements have arrived.
constexpr unsigned int ReserveLimit = 4096;
constexpr unsigned int ByteChunk = 65536;

template <class T, class Read>
std::vector<T> readArray(unsigned int count, Read read)
{
    std::vector<T> out;
    out.reserve(std::min(count, ReserveLimit));
    // Elements are read strictly one by one, because each point or rectangle may refer to the ones
    // before it through the history. A count of 1000000 reserves 4096 and grows from there.
    for (unsigned int i = 0; i < count; ++i)
        out.push_back(read());
    return out;
}

}  // namespace

int DCFieldReader::integer() { return m_channel->readInt(); }

// The unsigned sum wraps instead of overflowing: a sent -64 gives 0.
int DCFieldReader::plus64() { return static_cast<int>(static_cast<unsigned int>(m_channel->readInt()) + 64u); }

bool DCFieldReader::boolean() { return m_channel->readBoolean(); }

unsigned char DCFieldReader::byte() { return m_channel->read(); }

DCPoint DCFieldReader::point()
{
    // readPoint leaves its outputs alone without a channel, so the zeros make that case the point
    // 0, 0.
    long x = 0;
    long y = 0;
    DCCoordReader::readPoint(m_channel, &x, &y, m_points);
    return DCPoint{x, y};
}

DCRect DCFieldReader::rect()
{
    DCRect r;
    DCCoordReader::readRect(m_channel, &r.left, &r.top, &r.right, &r.bottom, m_points, m_sizes);
    return r;
}

DCRect DCFieldReader::windowBounds()
{
    DCRect r = rect();
    // With x 1000 and width 300 the difference is -700, which a compact size gives as 4294966596
    // where long has 64 bits. The sum 4294967596 narrows back to 300.
    r.right = static_cast<int>(r.right);
    r.bottom = static_cast<int>(r.bottom);
    return r;
}

std::wstring DCFieldReader::string()
{
    wchar_t* text = m_channel->readUTF();
    // The text is copied before the channel's buffer is released; a null text becomes an empty
    // string.
    std::wstring out = text ? text : L"";
    CS_Channel::releaseUTF(text);
    return out;
}

std::vector<DCRect> DCFieldReader::rects(unsigned int count)
{
    return readArray<DCRect>(count, [this] { return rect(); });
}

std::vector<DCPoint> DCFieldReader::points(unsigned int count)
{
    return readArray<DCPoint>(count, [this] { return point(); });
}

std::vector<int> DCFieldReader::integers(unsigned int count)
{
    return readArray<int>(count, [this] { return integer(); });
}

std::vector<unsigned char> DCFieldReader::bytes(unsigned int count)
{
    std::vector<unsigned char> out;
    appendBytes(out, count);
    return out;
}

void DCFieldReader::appendBytes(std::vector<unsigned char>& out, unsigned long long count)
{
    while (count > 0) {
        const size_t chunk = static_cast<size_t>(std::min<unsigned long long>(count, ByteChunk));
        const size_t at = out.size();
        // The resize may move the storage, so the write address is taken from data() afresh for
        // each chunk. 150000 bytes arrive as 65536, 65536 and 18928.
        out.resize(at + chunk);
        m_channel->readFully(out.data() + at, 0, static_cast<int>(chunk));
        count -= chunk;
    }
}

void DCFieldReader::bytesInto(unsigned char* buffer, unsigned long long count)
{
    unsigned char scratch[4096];
    while (count > 0) {
        const int chunk = static_cast<int>(std::min<unsigned long long>(count, sizeof scratch));
        // With a null buffer each chunk overwrites scratch, yet the channel still advances by
        // count bytes, so the next field starts in the right place. A non-null buffer must have
        // room for count bytes.
        m_channel->readFully(buffer ? buffer : scratch, 0, chunk);
        if (buffer)
            buffer += chunk;
        count -= static_cast<unsigned long long>(chunk);
    }
}
