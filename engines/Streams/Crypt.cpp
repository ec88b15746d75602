/*
 * Works directly on the caller's arrays by offset, without checking bounds. The array forms of the
 * int packing repeat the single-int forms in steps of four bytes, so the byte order is set in one
 * place per direction.
 */
#include "Streams/Crypt.h"

#include <cstring>

bool Crypt::equals(unsigned char const* a, int aLen, unsigned char const* b, int bLen)
{
    if (aLen != bLen)
        return false;
    // ORs in each XOR, so a bit once set stays set: 0x41 against 0x43 leaves 0x02 whatever
    // follows.
    unsigned char diff = 0;
    for (int i = 0; i < aLen; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

void Crypt::zero(unsigned char* b, int off, int len)
{
    fill(0, b, off, len);
}

void Crypt::fill(unsigned char value, unsigned char* b, int off, int len)
{
    if (len > 0)
        std::memset(b + off, value, len);
}

void Crypt::intToBytes(int value, unsigned char* b, int off)
{
    auto const v = std::uint32_t(value);
    b[off] = (unsigned char)(v >> 24);
    b[off + 1] = (unsigned char)(v >> 16);
    b[off + 2] = (unsigned char)(v >> 8);
    b[off + 3] = (unsigned char)v;
}

void Crypt::intsToBytes(int const* values, int start, int count, unsigned char* b, int off)
{
    for (int i = 0; i < count; ++i)
        intToBytes(values[start + i], b, off + 4 * i);
}

int Crypt::bytesToInt(unsigned char const* b, int off)
{
    // Each byte is widened before its shift, because 0x80 or more shifted left by 24 would not fit
    // a signed int.
    return int((std::uint32_t(b[off]) << 24) | (std::uint32_t(b[off + 1]) << 16) | (std::uint32_t(b[off + 2]) << 8) |
               b[off + 3]);
}

void Crypt::bytesToInts(unsigned char const* b, int off, int* values, int start, int count)
{
    for (int i = 0; i < count; ++i)
        values[start + i] = bytesToInt(b, off + 4 * i);
}
