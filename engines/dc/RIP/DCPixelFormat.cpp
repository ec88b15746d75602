/*
 * One table describes the known formats, and lookups by code feed both the free functions and
 * DCFormatLayout, which callers build once and then use for many pixels. Colours keep their
 * components in the low three bytes, and pixelOf moves them to the format's places.
 */
#include "dc/RIP/DCPixelFormat.h"

namespace {

// Index i of mask and shift belongs to colour byte i, and each shift must be the position of its
// mask's lowest bit.
struct FormatEntry {
    unsigned int code;
    unsigned int mask[3];
    int shift[3];
    int bitsPerPixel;
    unsigned int alpha;
};

constexpr FormatEntry Formats[] = {
    {DCFormatRGBA32, {0x000000FF, 0x0000FF00, 0x00FF0000}, {0, 8, 16}, 32, 0xFF000000},
    {DCFormatBGRA32, {0x00FF0000, 0x0000FF00, 0x000000FF}, {16, 8, 0}, 32, 0xFF000000},
    {DCFormatABGR32, {0xFF000000, 0x00FF0000, 0x0000FF00}, {24, 16, 8}, 32, 0x000000FF},
    {DCFormat5551, {0xF800, 0x07C0, 0x003E}, {11, 6, 1}, 16, 0x0001},
    {DCFormat1555, {0x7C00, 0x03E0, 0x001F}, {10, 5, 0}, 16, 0x8000},
};

const FormatEntry* find(unsigned int format)
{
    for (const FormatEntry& entry : Formats)
        if (entry.code == format)
            return &entry;
    return nullptr;
}

} // namespace

int getBPPfromFormat(unsigned int format)
{
    // This does not read the table, so a 16-bit format added there must be named here too.
    return format == DCFormat5551 || format == DCFormat1555 ? 16 : 32;
}

unsigned int getAlphafromFormat(unsigned int format)
{
    const FormatEntry* entry = find(format);
    return entry != nullptr ? entry->alpha : 255;
}

void getColorDatafromFormat(unsigned int format, unsigned int* mask0, unsigned int* mask1, unsigned int* mask2,
                            int* shift0, int* shift1, int* shift2, int* bitsPerPixel, unsigned int* alpha)
{
    const FormatEntry* entry = find(format);
    if (entry == nullptr)
        return;
    *mask0 = entry->mask[0];
    *mask1 = entry->mask[1];
    *mask2 = entry->mask[2];
    *shift0 = entry->shift[0];
    *shift1 = entry->shift[1];
    *shift2 = entry->shift[2];
    *bitsPerPixel = entry->bitsPerPixel;
    *alpha = entry->alpha;
}

unsigned int Color32To16(unsigned int component)
{
    // Without the test, values below 7 would wrap round to a huge unsigned number. 7 gives 0, 128
    // gives 15 and 255 gives 31.
    return component < 7 ? 0 : (component + 1) / 8 - 1;
}

// Color32To16 undoes this exactly: 31 widens to 255 and comes back as 31.
unsigned int Color16To32(unsigned int component) { return component == 0 ? 0 : component * 8 + 7; }

DCFormatLayout::DCFormatLayout(unsigned int format)
{
    // An unknown code leaves the members' default values in place.
    getColorDatafromFormat(format, &mask[0], &mask[1], &mask[2], &shift[0], &shift[1], &shift[2], &bitsPerPixel,
                           &alpha);
}

uint32_t DCFormatLayout::pixelOf(unsigned int color) const
{
    uint32_t pixel = alpha;
    for (int i = 0; i < 3; ++i) {
        unsigned int component = (color >> (8 * i)) & 0xFF;
        if (bitsPerPixel == 16)
            component = Color32To16(component);
        // Colour 0x0000FF in format 1555: 255 becomes 31, shifted by 10 it is 0x7C00, and with the
        // alpha bit 0xFC00.
        pixel |= (component << shift[i]) & mask[i];
    }
    return pixel;
}
