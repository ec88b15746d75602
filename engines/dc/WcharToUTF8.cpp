/*
 * Turns wide text into UTF-8 one code point at a time, running the same loop with or without a
 * buffer, so the count from a call with null out is exactly the size the writing call needs.
 */
#include "dc/WcharToUTF8.h"

#include <cstdint>

namespace {

constexpr std::uint32_t Replacement = 0xFFFD;

bool IsHigh(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::size_t Encode(std::uint32_t point, char* out)
{
    unsigned char bytes[4];
    std::size_t count;
    if (point < 0x80) {
        bytes[0] = static_cast<unsigned char>(point);
        count = 1;
    } else if (point < 0x800) {
        // The lead byte takes the bits above the low six: 0xE9 gives 0xC3 0xA9.
        bytes[0] = static_cast<unsigned char>(0xC0 | (point >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        count = 2;
    } else if (point < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (point >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        count = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | (point >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (point & 0x3F));
        count = 4;
    }
    if (out != nullptr)
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<char>(bytes[i]);
    return count;
}

} // namespace

std::size_t wchar_to_UTF8(const wchar_t* text, char* out)
{
    std::size_t written = 0;
    if (text == nullptr)
        return 0;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        std::uint32_t point = unit;
        // Reading the next unit stays inside the text: after a high surrogate at the end comes the
        // terminator, which is not a low one.
        if (IsHigh(unit) && IsLow(static_cast<std::uint32_t>(text[i + 1]))) {
            // The units D83D DE00 give 0xF400 + 0x200 + 0x10000 = 0x1F600, which Encode writes as
            // F0 9F 98 80.
            point = ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00) + 0x10000;
            ++i;
        } else if (IsHigh(unit) || IsLow(unit) || unit > 0x10FFFF) {
            point = Replacement;
        }
        written += Encode(point, out != nullptr ? out + written : nullptr);
    }
    return written;
}
