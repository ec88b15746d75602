/*
 * Converts between the host's bitmap bytes and a top-down picture of red, green, blue and alpha
 * bytes. For decoding, layoutOf reads the header and proves that all pixel rows lie inside the
 * data; the pixel loop relies on this and does not check its row reads again, while tableColour
 * checks its index itself. Encoding produces a single form, 32 bits per pixel without a colour
 * table. Header fields are handled byte by byte, so the machine's byte order plays no part.
 */
#include "Components/Clipboard/ClipboardBitmap.h"

#include <cstdint>
#include <cstdlib>

namespace clipboard {

namespace {

// Reads a little-endian number from its highest byte down: 34 12 (hex) becomes 0x12, then 0x1234.
// The caller must know that at + size lies inside bytes.
std::uint64_t field(std::vector<unsigned char> const& bytes, size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

void putField(std::vector<unsigned char>& bytes, size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// Where a bitmap's pieces lie, checked against its size.
struct Layout {
    std::uint64_t headerSize = 0;
    std::uint32_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;  // a negative height stores the top row first
    unsigned int bits = 0;
    std::uint64_t rowsAt = 0;
    std::uint64_t stride = 0;
    std::uint64_t tableEntries = 0;  // entries that lie inside the data
};

bool layoutOf(std::vector<unsigned char> const& dib, Layout& layout)
{
    if (dib.size() < BitmapHeaderSize)
        return false;
    layout.headerSize = field(dib, 0, 8);
    // Keeping 32 bits of the width holds width * bits at or below 2^37, so the stride calculation
    // cannot overflow.
    layout.width = static_cast<std::uint32_t>(field(dib, 8, 8));
    std::int64_t height = static_cast<std::int64_t>(field(dib, 16, 8));
    // This value has no positive counterpart in 64 bits, so negating it below would overflow.
    if (height == INT64_MIN)
        return false;
    layout.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
    layout.topDown = height < 0;
    layout.bits = static_cast<unsigned int>(field(dib, 26, 2));
    std::uint64_t colours = field(dib, 64, 8);
    // A width above zero also makes the stride at least 4, which the division further down needs.
    if (layout.headerSize > dib.size() || layout.width == 0 || layout.height == 0)
        return false;
    std::uint64_t tableBytes = 0;
    switch (layout.bits) {
    case 1:
        tableBytes = 16;
        break;
    case 4:
    case 8:
        // Bounding the count by the data size first keeps 8 * colours from wrapping round.
        if (colours > dib.size())
            return false;
        tableBytes = colours != 0 ? 8 * colours : layout.bits == 4 ? 128 : 2048;
        break;
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    layout.rowsAt = layout.headerSize + tableBytes;
    // Rounds a row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 is
    // 8 units, so 32 bytes for 30 bytes of pixels.
    layout.stride = (static_cast<std::uint64_t>(layout.width) * layout.bits + 31) / 32 * 4;
    std::uint64_t size = dib.size();
    // Dividing the remaining bytes by the stride, rather than multiplying height by stride, keeps
    // a huge height from overflowing past the check.
    if (layout.rowsAt > size || (size - layout.rowsAt) / layout.stride < layout.height)
        return false;
    // A colour count of 0 stands for the full table, 2 to the power of the bit count: 16 or 256
    // entries. The count is then cut to the whole entries that fit before the end of the data.
    std::uint64_t declared = colours != 0 ? colours : std::uint64_t(1) << (layout.bits <= 8 ? layout.bits : 0);
    std::uint64_t inside = (size - layout.headerSize) / 4;
    layout.tableEntries = layout.bits == 4 || layout.bits == 8 ? (declared < inside ? declared : inside) : 0;
    return true;
}

// The colour table entry as red, green, blue; black for an index the table does not hold.
void tableColour(std::vector<unsigned char> const& dib, Layout const& layout, unsigned int index, unsigned char* out)
{
    if (index >= layout.tableEntries) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    size_t at = static_cast<size_t>(layout.headerSize) + 4 * static_cast<size_t>(index);
    out[0] = dib[at + 2];
    out[1] = dib[at + 1];
    out[2] = dib[at];
}

void decodePixel(std::vector<unsigned char> const& dib, Layout const& layout, unsigned char const* row,
                 std::uint32_t x, unsigned char* out)
{
    switch (layout.bits) {
    case 1: {
        // The leftmost pixel is the highest bit: x = 0 shifts by 7 and x = 7 by 0. The colour
        // table is not consulted for this depth.
        unsigned char v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        out[0] = out[1] = out[2] = v;
        break;
    }
    case 4:
        // Two pixels share a byte, the left one in the high half.
        tableColour(dib, layout, x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F, out);
        break;
    case 8:
        tableColour(dib, layout, row[x], out);
        break;
    case 16: {
        unsigned int v = static_cast<unsigned int>(row[2 * x]) << 8 | row[2 * x + 1];
        unsigned int parts[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
        // The two factors multiply to 8, so the 5-bit range 0 to 31 becomes 0 to 248.
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<unsigned char>(static_cast<float>(parts[i]) * 0.03125f * 256.0f);
        break;
    }
    default: {
        size_t step = layout.bits / 8;
        out[0] = row[step * x + 2];
        out[1] = row[step * x + 1];
        out[2] = row[step * x];
        break;
    }
    }
    out[3] = 255;
}

}  // namespace

bool Clipboard_DIBToIMG(std::vector<unsigned char> const& dib, PasteboardImage& image)
{
    Layout layout;
    if (!layoutOf(dib, layout))
        return false;
    // The rows lie inside the data, so width × height is bounded by its size.
    PasteboardImage out;
    out.width = static_cast<int>(layout.width);
    out.height = static_cast<int>(layout.height);
    // A width of 2^31 or more turns negative as an int and is refused here, before memory is taken
    // for the pixels.
    if (out.width <= 0 || out.height <= 0)
        return false;
    out.rgba.assign(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) * 4, 0);
    for (std::uint64_t i = 0; i < layout.height; ++i) {
        unsigned char const* row = dib.data() + layout.rowsAt + i * layout.stride;
        // Turns stored order into top-down order: with 3 bottom-up rows, stored row 0 goes to
        // picture row 2.
        std::uint64_t y = layout.topDown ? i : layout.height - 1 - i;
        unsigned char* target = out.rgba.data() + y * layout.width * 4;
        for (std::uint32_t x = 0; x < layout.width; ++x)
            decodePixel(dib, layout, row, x, target + 4 * static_cast<size_t>(x));
    }
    image = std::move(out);
    return true;
}

std::vector<unsigned char> imageToDib(PasteboardImage const& image)
{
    if (image.width <= 0 || image.height <= 0)
        return {};
    size_t const width = static_cast<size_t>(image.width);
    size_t const height = static_cast<size_t>(image.height);
    // Divides instead of multiplying so that large sizes cannot overflow the check.
    if (image.rgba.size() / 4 / width < height)
        return {};
    // The zero fill supplies the fields not set below, among them a colour count of 0, and the
    // spare byte of each pixel.
    std::vector<unsigned char> dib(BitmapHeaderSize + 4 * width * height, 0);
    putField(dib, 0, BitmapHeaderSize, 8);
    putField(dib, 8, width, 8);
    putField(dib, 16, height, 8);
    putField(dib, 24, 1, 2);
    putField(dib, 26, 32, 2);
    putField(dib, 40, 4 * width * height, 8);
    for (size_t y = 0; y < height; ++y) {
        unsigned char const* source = image.rgba.data() + (height - 1 - y) * width * 4;
        unsigned char* target = dib.data() + BitmapHeaderSize + y * width * 4;
        for (size_t x = 0; x < width; ++x) {
            unsigned int alpha = source[4 * x + 3];
            // Index 2 - c swaps red and blue. Adding 127 before the division rounds to nearest:
            // 200 at alpha 128 is (25600 + 127) / 255, which gives 100.
            for (int c = 0; c < 3; ++c)
                target[4 * x + 2 - static_cast<size_t>(c)] =
                    static_cast<unsigned char>((source[4 * x + static_cast<size_t>(c)] * alpha + 127) / 255);
        }
    }
    return dib;
}

}  // namespace clipboard
