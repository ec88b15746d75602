/*
 * Computes the 16-byte MD5 digest of a message that may arrive in pieces of any length. A context
 * carries the work between calls: four chaining words, the message length in bits, and the bytes
 * still short of a 64-byte block. MD5Init must come first, then MD5Update for each piece in
 * message order, then MD5Final, which pads through MD5Update itself. MD5Transform folds one full
 * block into the chaining words.
 */
#include "dc/RIP/MD5.h"

#include <cstring>

namespace {

// Per-round shift amounts and the sines' constants of RFC 1321.
constexpr int Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must stay within 1 to 31, since a shift by 32 would be undefined; the table's amounts run from
// 4 to 23.
uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void storeLittleEndian(unsigned char* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

void MD5Init(MD5_CTX* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count = 0;
}

void MD5Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    // Built byte by byte, so the words don't depend on the host's byte order or the input's
    // alignment.
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + rotateLeft(a + f + Sines[i] + x[g], Shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Update(MD5_CTX* context, const unsigned char* input, size_t length)
{
    if (length == 0)
        return;
    // The fill level isn't stored but derived from the bit count: 70 bytes so far give 560 / 8 %
    // 64 = 6 held.
    size_t held = static_cast<size_t>(context->count / 8 % 64);
    context->count += static_cast<uint64_t>(length) * 8;
    size_t used = 0;
    if (held > 0) {
        const size_t take = length < 64 - held ? length : 64 - held;
        std::memcpy(context->buffer + held, input, take);
        held += take;
        used = take;
        if (held < 64)
            return;
        MD5Transform(context->state, context->buffer);
    }
    for (; length - used >= 64; used += 64)
        MD5Transform(context->state, input + used);
    // The buffer is empty by now, so the tail of at most 63 bytes goes to its start.
    std::memcpy(context->buffer, input + used, length - used);
}

void MD5Final(unsigned char digest[16], MD5_CTX* context)
{
    static const unsigned char padding[64] = {0x80};
    unsigned char length[8];
    // Saved before padding, because MD5Update adds the padding to count as well.
    storeLittleEndian(length, context->count, 8);
    const size_t held = static_cast<size_t>(context->count / 8 % 64);
    // Pads to 56 bytes modulo 64, leaving room for the length: 3 held take 53, 60 held take 60 and
    // spill into another block. At least one byte is added, at most 64 (56 held).
    MD5Update(context, padding, held < 56 ? 56 - held : 120 - held);
    MD5Update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        storeLittleEndian(digest + 4 * i, context->state[i], 4);
    // The zeroed context needs MD5Init before it can take another message.
    std::memset(context, 0, sizeof *context);
}
