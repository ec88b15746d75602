#pragma once
// Byte-array helpers of the cipher code: comparison, filling and big-endian packing of ints and
// long longs.

#include <cstdint>

class Crypt {
public:
    // True when the lengths are equal and every byte matches; the time taken does not depend on
    // where the arrays differ.
    static bool equals(unsigned char const* a, int aLen, unsigned char const* b, int bLen);
    // len bytes from off; nothing when len <= 0.
    static void zero(unsigned char* b, int off, int len);
    static void fill(unsigned char value, unsigned char* b, int off, int len);

    static void intToBytes(int value, unsigned char* b, int off);
    static void intsToBytes(int const* values, int start, int count, unsigned char* b, int off);
    static int bytesToInt(unsigned char const* b, int off);
    static void bytesToInts(unsigned char const* b, int off, int* values, int start, int count);

    static void longToBytes(long long value, unsigned char* b, int off)
    {
        std::uint64_t v = std::uint64_t(value);
        for (int i = 7; i >= 0; --i) {
            b[off + i] = (unsigned char)v;
            v >>= 8;
        }
    }
    static long long bytesToLong(unsigned char const* b, int off)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | b[off + i];
        return (long long)v;
    }
};
