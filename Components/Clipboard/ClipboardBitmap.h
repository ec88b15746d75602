#pragma once
// Pictures in the host's bitmap format: an 80-byte header of little-endian fields (header
// size, width, height and compression as 8 bytes, planes and bits per pixel as 2 bytes, the
// pixel data size, then four 8-byte values of which the colours-used count at offset 64), an
// optional colour table of 4-byte entries (blue, green, red, spare) and the pixel rows, each
// padded to a multiple of 4 bytes: bottom row first, or top row first when the height is
// negative.

#include <vector>

#include "platform/pasteboard/Pasteboard.h"

namespace clipboard {

constexpr unsigned int BitmapHeaderSize = 80;

// The host's bitmap as a picture (every pixel opaque). False, with image untouched, for data
// that is too short for its header, its colour table or its rows, an empty size, or a bit count
// other than 1, 4, 8, 16, 24 and 32.
bool Clipboard_DIBToIMG(std::vector<unsigned char> const& dib, PasteboardImage& image);

// The picture as the host's 32-bit bitmap: drawn over black, each pixel blue, green, red and a
// zero spare byte, rows bottom-up. Empty for a picture without pixels or with too few bytes.
std::vector<unsigned char> imageToDib(PasteboardImage const& image);

}  // namespace clipboard
