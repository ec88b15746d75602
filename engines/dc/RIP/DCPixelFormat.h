#pragma once
// The pixel formats the rasteriser knows, by their 32-bit codes, and the conversions between
// colours, components and pixels.

#include <cstdint>

inline constexpr unsigned int DCFormatRGBA32 = 0x41424752;  // red in the low byte: every surface's
inline constexpr unsigned int DCFormatBGRA32 = 0x42475241;
inline constexpr unsigned int DCFormatABGR32 = 0x52474241;
inline constexpr unsigned int DCFormat5551 = 0x35353531;
inline constexpr unsigned int DCFormat1555 = 0x4C353535;

// 16 for the two 16-bit formats, 32 for every other code.
int getBPPfromFormat(unsigned int format);
// The format's alpha bits; 255 for a code the rasteriser does not know.
unsigned int getAlphafromFormat(unsigned int format);
// The three component masks and shifts, the bits per pixel and the alpha bits of a known format;
// for any other code the outputs are left alone.
void getColorDatafromFormat(unsigned int format, unsigned int* mask0, unsigned int* mask1, unsigned int* mask2,
                            int* shift0, int* shift1, int* shift2, int* bitsPerPixel, unsigned int* alpha);

// An 8-bit component reduced to five bits (0 stays 0, c becomes (c + 1) / 8 - 1, below 7 gives 0),
// and a five-bit one widened again (0 stays 0, v becomes v * 8 + 7).
unsigned int Color32To16(unsigned int component);
unsigned int Color16To32(unsigned int component);

// A format's layout, zero masks and shifts, 32 bits and alpha 255 for an unknown code.
struct DCFormatLayout {
    unsigned int mask[3] = {0, 0, 0};
    int shift[3] = {0, 0, 0};
    int bitsPerPixel = 32;
    unsigned int alpha = 255;

    explicit DCFormatLayout(unsigned int format);
    // A colour (components in bits 0-7, 8-15, 16-23) as a pixel of this format, alpha bits set.
    uint32_t pixelOf(unsigned int color) const;
};
