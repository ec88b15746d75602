#pragma once
// The steps and tables of the Data Encryption Algorithm (FIPS 46-3) as class operations.
// Bits of tables are numbered from 1 at the most significant end, as in the standard.

#include <array>
#include <cstdint>

class DEA {
public:
    using RoundKeys = std::array<long long, 16>;

    // The 16 round keys of the standard key schedule. Each 48-bit key is kept as eight 6-bit
    // groups, one per S-box: the groups of boxes 1, 3, 5, 7 in the four bytes of the high word,
    // those of boxes 2, 4, 6, 8 in the four bytes of the low word, each byte holding 6 bits.
    static RoundKeys makeKeys(long long key);

    // The n-bit value whose i-th bit (from the top) is bit table[i] of the 64-bit input.
    static long long perm(long long in, int const* table, int n);
    // Left rotation of the low width bits of value by count places.
    static int rotate(int value, int count, int width);

    static inline long long initialPerm(long long block);
    static inline long long finalPerm(long long block);
    // f(R, K): expansion, key mixing, S-boxes and P of one round.
    static inline int desFunc(int r, long long roundKey);
    // The 16 Feistel rounds between the two permutations, with the keys in order or reversed.
    static inline long long crypt(long long block, RoundKeys const& keys, bool decrypt);

    static constexpr int keyReducePerm[56] = {
        57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
        35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
        46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
    static constexpr int keyRot[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};
    // Numbered over the 56 bits of the two rotated halves.
    static constexpr int keyCompressPerm[48] = {
        14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
        26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
        51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
    static constexpr int initPerm[64] = {
        58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
        62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
        57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
        61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
    static constexpr int finPerm[64] = {
        40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
        38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
        36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
        34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
    static constexpr int roundPerm[32] = {
        16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
    static constexpr unsigned char sBox[8][4][16] = {
        {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
         {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
         {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
         {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
        {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
         {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
         {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
         {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
        {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
         {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
         {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
         {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
        {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
         {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
         {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
         {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
        {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
         {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
         {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
         {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
        {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
         {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
         {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
         {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
        {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
         {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
         {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
         {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
        {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
         {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
         {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
         {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

    using SBoxTable = std::array<std::array<std::uint32_t, 64>, 8>;
    // Box i at the 6-bit input x (first bit most significant) gives its 4-bit output already
    // placed and permuted by P, so a round ORs eight look-ups.
    static constexpr SBoxTable makeSBoxP()
    {
        SBoxTable t{};
        for (int box = 0; box < 8; ++box) {
            for (int x = 0; x < 64; ++x) {
                int const row = ((x >> 4) & 2) | (x & 1);
                int const col = (x >> 1) & 0xf;
                std::uint32_t const s = std::uint32_t(sBox[box][row][col]) << (28 - 4 * box);
                std::uint32_t p = 0;
                for (int bit = 0; bit < 32; ++bit)
                    p = (p << 1) | ((s >> (32 - roundPerm[bit])) & 1);
                t[box][x] = p;
            }
        }
        return t;
    }
    static SBoxTable const sBoxP;

private:
    // Swaps the bits of b selected by mask with the bits of a that lie shift places higher.
    static void exchange(std::uint32_t& a, std::uint32_t& b, int shift, std::uint32_t mask)
    {
        std::uint32_t const t = ((a >> shift) ^ b) & mask;
        b ^= t;
        a ^= t << shift;
    }
    static std::uint32_t rotr(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }
};

// The two permutations as exchange networks: the same bit moves as the tables initPerm and
// finPerm, without a loop over 64 bits.
inline long long DEA::initialPerm(long long block)
{
    auto l = std::uint32_t(std::uint64_t(block) >> 32);
    auto r = std::uint32_t(block);
    exchange(l, r, 4, 0x0f0f0f0f);
    exchange(l, r, 16, 0x0000ffff);
    exchange(r, l, 2, 0x33333333);
    exchange(r, l, 8, 0x00ff00ff);
    exchange(l, r, 1, 0x55555555);
    return (long long)((std::uint64_t(l) << 32) | r);
}

inline long long DEA::finalPerm(long long block)
{
    auto l = std::uint32_t(std::uint64_t(block) >> 32);
    auto r = std::uint32_t(block);
    exchange(l, r, 1, 0x55555555);
    exchange(r, l, 8, 0x00ff00ff);
    exchange(r, l, 2, 0x33333333);
    exchange(l, r, 16, 0x0000ffff);
    exchange(l, r, 4, 0x0f0f0f0f);
    return (long long)((std::uint64_t(l) << 32) | r);
}

// The expansion gives S-box k (1 to 8) the bits 4k-4 to 4k+1 of R, bit 0 meaning bit 32.
// Rotating R right by 3 puts the inputs of boxes 1, 3, 5 and 7 in the low 6 bits of the four
// bytes of one word, from the top byte down; rotating it left by 1 does the same for boxes 2, 4,
// 6 and 8. That is the layout of the round keys, so one XOR per word mixes in the key.
inline int DEA::desFunc(int r, long long roundKey)
{
    auto const& s = sBoxP;
    std::uint32_t const u = rotr(std::uint32_t(r), 3) ^ std::uint32_t(std::uint64_t(roundKey) >> 32);
    std::uint32_t const v = rotr(std::uint32_t(r), 31) ^ std::uint32_t(roundKey);
    return int(s[0][(u >> 24) & 0x3f] | s[2][(u >> 16) & 0x3f] | s[4][(u >> 8) & 0x3f] | s[6][u & 0x3f] |
               s[1][(v >> 24) & 0x3f] | s[3][(v >> 16) & 0x3f] | s[5][(v >> 8) & 0x3f] | s[7][v & 0x3f]);
}

inline long long DEA::crypt(long long block, RoundKeys const& keys, bool decrypt)
{
    long long const x = initialPerm(block);
    auto l = std::uint32_t(std::uint64_t(x) >> 32);
    auto r = std::uint32_t(x);
    if (decrypt) {
        for (int i = 15; i > 0; i -= 2) {
            l ^= std::uint32_t(desFunc(int(r), keys[i]));
            r ^= std::uint32_t(desFunc(int(l), keys[i - 1]));
        }
    } else {
        for (int i = 0; i < 16; i += 2) {
            l ^= std::uint32_t(desFunc(int(r), keys[i]));
            r ^= std::uint32_t(desFunc(int(l), keys[i + 1]));
        }
    }
    return finalPerm((long long)((std::uint64_t(r) << 32) | l));
}
