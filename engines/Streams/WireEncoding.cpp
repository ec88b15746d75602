#include "Streams/WireEncoding.h"

namespace wire {

int encodeInt(int v, unsigned char* out)
{
    const auto u = static_cast<std::uint32_t>(v);
    if (v >= -64 && v <= 63) {
        out[0] = static_cast<unsigned char>(u & 0x7F);
        return 1;
    }
    if (v >= -8192 && v <= 8191) {
        out[0] = static_cast<unsigned char>(0x80 | ((u >> 7) & 0x7F));
        out[1] = static_cast<unsigned char>(u & 0x7F);
        return 2;
    }
    if (v >= -(1 << 28) && v <= (1 << 28) - 1) {
        out[0] = static_cast<unsigned char>(0x80 | ((u >> 22) & 0x7F));
        out[1] = static_cast<unsigned char>(0x80 | ((u >> 15) & 0x7F));
        out[2] = static_cast<unsigned char>((u >> 8) & 0x7F);
        out[3] = static_cast<unsigned char>(u);
        return 4;
    }
    out[0] = static_cast<unsigned char>(0x80 | ((u >> 25) & 0x7F));
    out[1] = static_cast<unsigned char>(0x80 | ((u >> 18) & 0x7F));
    out[2] = static_cast<unsigned char>(0x80 | ((u >> 11) & 0x7F));
    out[3] = static_cast<unsigned char>(u >> 3);
    out[4] = static_cast<unsigned char>(u & 0x07);
    return 5;
}

int encodeUnsignedInt(unsigned int v, unsigned char* out)
{
    if (v <= 0x3F) {
        out[0] = static_cast<unsigned char>(v);
        return 1;
    }
    if (v <= 0x3FFF) {
        out[0] = static_cast<unsigned char>(0x40 | (v >> 8));
        out[1] = static_cast<unsigned char>(v);
        return 2;
    }
    if (v <= 0x3FFFFFFF) {
        out[0] = static_cast<unsigned char>(0x80 | (v >> 24));
        out[1] = static_cast<unsigned char>(v >> 16);
        out[2] = static_cast<unsigned char>(v >> 8);
        out[3] = static_cast<unsigned char>(v);
        return 4;
    }
    out[0] = 0xC0;
    out[1] = static_cast<unsigned char>(v >> 24);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 8);
    out[4] = static_cast<unsigned char>(v);
    return 5;
}

namespace {

bool isSupplementary(std::uint32_t c)
{
    return c >= 0x10000 && c <= 0x10FFFF;
}

int encodeThree(std::uint32_t unit, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(0xE0 | ((unit >> 12) & 0x0F));
    out[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    return 3;
}

} // namespace

std::size_t utfLength(const wchar_t* s, std::size_t n)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::uint32_t>(s[i]);
        if (isSupplementary(c))
            length += 6;
        else if (c >= 1 && c <= 0x7F)
            length += 1;
        else if (c <= 0x7FF)
            length += 2;
        else
            length += 3;
    }
    return length;
}

int encodeUTFChar(wchar_t c, unsigned char* out)
{
    const auto u = static_cast<std::uint32_t>(c);
    if (u >= 1 && u <= 0x7F) {
        out[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u <= 0x7FF) {
        out[0] = static_cast<unsigned char>(0xC0 | ((u >> 6) & 0x1F));
        out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (isSupplementary(u)) {
        const std::uint32_t offset = u - 0x10000;
        encodeThree(0xD800 + (offset >> 10), out);
        return 3 + encodeThree(0xDC00 + (offset & 0x3FF), out + 3);
    }
    return encodeThree(u & 0xFFFF, out);
}

std::size_t encodeUTFChars(const wchar_t* s, std::size_t n, unsigned char* out)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i)
        length += static_cast<std::size_t>(encodeUTFChar(s[i], out + length));
    return length;
}

} // namespace wire
