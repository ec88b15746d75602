#pragma once
// The system's wire encoding of one value, on plain byte buffers: the data streams use it and
// the channels use it on their own buffers, so that every writer and reader agrees. All
// multi-byte quantities are big-endian. Decoders take the next byte from a callable, so the
// caller decides where bytes come from and how the end of its data is reported.

#include <cstddef>
#include <cstdint>

namespace wire {

constexpr int kMaxIntBytes = 5;
constexpr int kMaxUnsignedIntBytes = 5;
constexpr int kShortBytes = 2;
// The byte count of a string is 16 bits wide.
constexpr int kMaxUTFBytes = 65535;
// A character above U+FFFF is written as a surrogate pair of two three-byte sequences.
constexpr int kMaxUTFCharBytes = 6;

// Signed variable-length int in its shortest form (1, 2, 4 or 5 bytes) stored at out; returns
// the number of bytes.
int encodeInt(int v, unsigned char* out);

// Reads a signed variable-length int of any form, taking bytes from next() (a callable that
// returns the next byte as unsigned char or throws).
template <class NextByte>
int decodeInt(NextByte&& next)
{
    const std::uint32_t b0 = next();
    if ((b0 & 0x80) == 0)
        return static_cast<int>(b0 << 25) >> 25;
    const std::uint32_t b1 = next();
    const std::uint32_t v14 = ((b0 & 0x7F) << 7) | (b1 & 0x7F);
    if ((b1 & 0x80) == 0)
        return static_cast<int>(v14 << 18) >> 18;
    const std::uint32_t b2 = next();
    const std::uint32_t b3 = next();
    const std::uint32_t v29 = (v14 << 15) | ((b2 & 0x7F) << 8) | b3;
    if ((b2 & 0x80) == 0)
        return static_cast<int>(v29 << 3) >> 3;
    const std::uint32_t b4 = next();
    return static_cast<int>((v29 << 3) | (b4 & 0x07));
}

// Unsigned int with a 2-bit tag in the top of byte 0 (1, 2, 4 or 5 bytes); returns the number
// of bytes. The system has no reader for this form; the peer decodes it by the tag.
int encodeUnsignedInt(unsigned int v, unsigned char* out);

inline void encodeShort(std::uint16_t v, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v);
}

inline std::uint16_t decodeShort(const unsigned char* in)
{
    return static_cast<std::uint16_t>((in[0] << 8) | in[1]);
}

inline unsigned char encodeBoolean(bool v)
{
    return v ? 1 : 0;
}

// A long travels as its high 32 bits, then its low 32 bits, each as a variable-length int.
inline int longHigh(long long v)
{
    return static_cast<int>(static_cast<std::uint64_t>(v) >> 32);
}

inline int longLow(long long v)
{
    return static_cast<int>(static_cast<std::uint32_t>(v));
}

inline long long joinLong(int high, int low)
{
    return static_cast<long long>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                  static_cast<std::uint32_t>(low));
}

// Modified UTF-8. One sequence per 16-bit unit: 1..0x7F one byte; 0 and 0x80..0x7FF two bytes;
// the rest three bytes. A character from U+10000 to U+10FFFF is written as its UTF-16 surrogate
// pair; a value above U+10FFFF is not a character and is written as its low 16 bits.

// The encoded size of the n characters at s (may exceed kMaxUTFBytes).
std::size_t utfLength(const wchar_t* s, std::size_t n);
// The sequence of one character stored at out (room for kMaxUTFCharBytes); returns its size.
int encodeUTFChar(wchar_t c, unsigned char* out);
// The sequences of the n characters at s stored at out (room for utfLength(s, n) bytes), no
// byte count; returns the number of bytes.
std::size_t encodeUTFChars(const wchar_t* s, std::size_t n, unsigned char* out);

enum class UTFResult { Ok, Malformed };

// Decodes count bytes of modified UTF-8 taken from next() into out, which has room for at
// least count characters; a high surrogate followed by a low one becomes one character.
// Stores the number of characters at *length (no terminator). Malformed input (a byte that
// cannot start a sequence, a continuation byte that is not 10xxxxxx, a sequence that would run
// past count) stops the decoding; both bytes of a three-byte sequence are taken before either
// is tested. Over-long forms such as C0 80 are accepted.
template <class NextByte>
UTFResult decodeUTF(int count, NextByte&& next, wchar_t* out, int* length)
{
    int consumed = 0;
    int n = 0;
    bool afterHigh = false;
    *length = 0;
    while (consumed < count) {
        const std::uint32_t a = next();
        std::uint32_t unit;
        if (a < 0x80) {
            consumed += 1;
            unit = a;
        } else if ((a >> 4) == 0xC || (a >> 4) == 0xD) {
            consumed += 2;
            if (consumed > count)
                return UTFResult::Malformed;
            const std::uint32_t b = next();
            if ((b & 0xC0) != 0x80)
                return UTFResult::Malformed;
            unit = ((a & 0x1F) << 6) | (b & 0x3F);
        } else if ((a >> 4) == 0xE) {
            consumed += 3;
            if (consumed > count)
                return UTFResult::Malformed;
            const std::uint32_t b = next();
            const std::uint32_t c = next();
            if ((b & 0xC0) != 0x80 || (c & 0xC0) != 0x80)
                return UTFResult::Malformed;
            unit = ((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F);
        } else {
            return UTFResult::Malformed;
        }
        if (afterHigh && unit >= 0xDC00 && unit <= 0xDFFF) {
            const std::uint32_t high = static_cast<std::uint32_t>(out[n - 1]);
            out[n - 1] = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            afterHigh = false;
        } else {
            out[n++] = static_cast<wchar_t>(unit);
            afterHigh = unit >= 0xD800 && unit <= 0xDBFF;
        }
        *length = n;
    }
    return UTFResult::Ok;
}

} // namespace wire
