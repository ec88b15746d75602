#pragma once
// BMP files built byte by byte for the clipboard's picture tests: little-endian fields, and a
// file with the 40-byte header whose numbers the test chooses (lying ones included).

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes the low `bytes` bytes of value at `at`, least significant first (a negative value as
// its two's complement).
void putLittleEndian(std::vector<unsigned char>& out, std::size_t at, std::int64_t value, int bytes);

// A BMP file: the 14-byte file header, a 40-byte header with width, height, one plane, depth and
// compression as given, then pixelBytes zero bytes of pixel data.
std::vector<unsigned char> bmpFile(std::int64_t width, std::int64_t height, int depth, std::size_t pixelBytes,
                                   std::uint32_t compression = 0);
