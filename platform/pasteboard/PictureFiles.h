#pragma once
// Pictures in the file forms that other programs put on the desktop's clipboard: PNG through
// libpng, BMP through SDL's reader and writer.
//
// The decoders take bytes from other programs as untrusted: a picture that is malformed, or
// larger than MaxPicturePixels, gives no picture.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pasteboard/PasteboardImage.h"

// The largest picture the decoders accept, in pixels (256 MiB of RGBA).
constexpr std::uint64_t MaxPicturePixels = 64ull * 1024 * 1024;

// Empty when the picture cannot be written (no pixels, or rows that do not match its size).
std::vector<std::uint8_t> encodePng(PasteboardImage const& image);
std::vector<std::uint8_t> encodeBmp(PasteboardImage const& image);

std::optional<PasteboardImage> decodePng(std::vector<std::uint8_t> const& file);
std::optional<PasteboardImage> decodeBmp(std::vector<std::uint8_t> const& file);
