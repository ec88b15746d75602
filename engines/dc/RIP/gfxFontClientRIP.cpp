#include "dc/RIP/gfxFontClientRIP.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "dc/DCObjectFactory.h"
#include "dc/RIP/DCLimits.h"

namespace {

uint32_t readWord(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

unsigned long rowBytesOf(unsigned int width) { return (static_cast<unsigned long>(width) + 31) / 32 * 4; }

// Each byte of a bitmap row as the eight image bytes (0 or 1, most significant bit first) that it
// stands for, in memory order.
constexpr std::array<uint64_t, 256> spreadBits()
{
    std::array<uint64_t, 256> table{};
    for (unsigned int byte = 0; byte < 256; ++byte)
        for (int k = 0; k < 8; ++k)
            table[byte] |= static_cast<uint64_t>(byte >> (7 - k) & 1) << (8 * k);
    return table;
}
constexpr std::array<uint64_t, 256> SpreadBits = spreadBits();

// ORs bits first .. last of a bitmap row (most significant bit first) into out[0 ..], one byte
// each, so that overlapping glyphs combine: single bits up to a byte boundary, then whole bytes
// of eight pixels, then the rest.
void orBits(const unsigned char* bits, unsigned long first, unsigned long last, unsigned char* out)
{
    unsigned long c = first;
    for (; c <= last && (c & 7) != 0; ++c)
        *out++ |= static_cast<unsigned char>(bits[c >> 3] >> (7 - (c & 7)) & 1);
    for (; c + 7 <= last; c += 8, out += 8) {
        uint64_t eight;
        std::memcpy(&eight, out, 8);
        eight |= SpreadBits[bits[c >> 3]];
        std::memcpy(out, &eight, 8);
    }
    for (; c <= last; ++c)
        *out++ |= static_cast<unsigned char>(bits[c >> 3] >> (7 - (c & 7)) & 1);
}

} // namespace

AbstractgfxFontClient* CreateDCgfxFontClient() { return new gfxFontClientRIP(); }

bool gfxFontClientRIP::init(unsigned int sessionId)
{
    m_sessionId = sessionId;
    return true;
}

bool gfxFontClientRIP::initializeGlyphCache(unsigned long size)
{
    if (!m_initialized) {
        m_glyphs.resize(size);
        m_initialized = true;
    }
    return true;
}

bool gfxFontClientRIP::setGlyphs(unsigned long count, const unsigned char* data, unsigned long length)
{
    if (data == nullptr)
        return true;
    unsigned long at = 0;
    for (unsigned long i = 0; i < count; ++i) {
        if (length - at < RecordHeader)
            break;
        const unsigned char* record = data + at;
        const uint32_t id = readWord(record);
        const uint32_t width = readWord(record + 4);
        const auto height = static_cast<int32_t>(readWord(record + 8));
        // A record of height 0 or less holds no rows, as the request's reader lays them out.
        // 64 bits: up to 2^29 bytes a row times 2^31 rows.
        const unsigned long rows = height > 0 ? static_cast<unsigned long>(height) : 0;
        const unsigned long rowBytes = rowBytesOf(width);
        if (rows != 0 && rowBytes > (length - at - RecordHeader) / rows)
            break;
        const unsigned long bytes = rowBytes * rows;
        if (id < m_glyphs.size()) {
            auto& slot = m_glyphs[id];
            if (!slot)
                slot = std::make_unique<Glyph>();
            slot->width = width;
            slot->height = height;
            slot->ascent = readWord(record + 12);
            slot->leftOffset = readWord(record + 16);
            slot->advance = readWord(record + 20);
            m_glyphBytes -= slot->bitmap.size();
            slot->bitmap.assign(record + RecordHeader, record + RecordHeader + bytes);
            m_glyphBytes += bytes;
        }
        at += RecordHeader + bytes;
    }
    return true;
}

std::unique_ptr<unsigned char[]> gfxFontClientRIP::allocateTextImage(long width, long height, long stride)
{
    if (width <= 0 || height <= 0 || stride < width || !DCBlockFits(stride, height))
        return nullptr;
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[static_cast<size_t>(height * stride)]());
}

long gfxFontClientRIP::WidthBytes(long width, long) { return width; }

const gfxFontClientRIP::Glyph* gfxFontClientRIP::glyph(unsigned int id) const
{
    return id < m_glyphs.size() ? m_glyphs[id].get() : nullptr;
}

DCTextImage gfxFontClientRIP::displayText(unsigned long count, const unsigned int* ids, unsigned long xCount,
                                          const int* xs, unsigned long yCount, const int* ys, const DCRect* rect,
                                          const DCRect* area)
{
    DCTextImage image;
    if (ids == nullptr || xs == nullptr || ys == nullptr || xCount == 0 || yCount == 0 || rect == nullptr ||
        area == nullptr)
        return image;
    // Only the asked-for area of the (r - l + 1) x |b - t + 1| image is composed.
    const long width = rect->right - rect->left + 1;
    const long height = std::abs(rect->bottom - rect->top + 1);
    DCRect part = *area;
    part.left = std::max(part.left, 0L);
    part.top = std::max(part.top, 0L);
    part.right = std::min(part.right, width - 1);
    part.bottom = std::min(part.bottom, height - 1);
    const long columns = part.right - part.left + 1;
    const long rows = part.bottom - part.top + 1;
    if (columns <= 0 || rows <= 0)
        return image;
    const long stride = WidthBytes(columns, 8);
    image.pixels = allocateTextImage(columns, rows, stride);
    if (!image.pixels)
        return image;
    image.area = part;
    image.width = stride;

    long x = xs[0];
    long y = ys[0];
    const Glyph* previous = nullptr;
    for (unsigned long i = 0; i < count; ++i) {
        const Glyph* g = glyph(ids[i]);
        if (g == nullptr)
            continue;
        // A position is used only while the host sent one for this glyph; else the pen stays.
        bool chained = false;
        if (xCount >= 2) {
            if (i < xCount)
                x = xs[i];
        } else if (previous != nullptr && xCount == 1 && yCount == 1) {
            x = x + previous->advance - previous->leftOffset + g->leftOffset;
            chained = true;
        }
        if (!chained && yCount >= 2 && i < yCount)
            y = ys[i];
        previous = g;
        if (g->height <= 0)
            continue;
        // The glyph's rows and columns that land in the composed part.
        const long top = y - static_cast<long>(g->ascent);
        const long firstRow = std::max(0L, part.top - top);
        const long lastRow = std::min(static_cast<long>(g->height) - 1, part.bottom - top);
        const long firstColumn = std::max(0L, part.left - x);
        const long lastColumn = std::min(static_cast<long>(g->width) - 1, part.right - x);
        if (firstColumn > lastColumn)
            continue;
        const unsigned long rowBytes = rowBytesOf(g->width);
        for (long r = firstRow; r <= lastRow; ++r) {
            const unsigned char* bits = g->bitmap.data() + static_cast<unsigned long>(r) * rowBytes;
            unsigned char* out = image.pixels.get() + (top + r - part.top) * stride + (x + firstColumn - part.left);
            orBits(bits, static_cast<unsigned long>(firstColumn), static_cast<unsigned long>(lastColumn), out);
        }
    }
    return image;
}
