/*
 * Builds the DES key schedule and defines the combined S-box table. makeKeys selects 56 key bits
 * with perm, splits them into two 28-bit halves, rotates both for each round, selects 48 bits and
 * regroups them for desFunc.
 */
#include "Streams/DEA.h"

// Computed at compile time, so code running during static initialisation already finds the table
// filled.
constinit DEA::SBoxTable const DEA::sBoxP = DEA::makeSBoxP();

namespace {
constexpr int kHalfBits = 28;
constexpr std::uint32_t kHalfMask = (1u << kHalfBits) - 1;
}

long long DEA::perm(long long in, int const* table, int n)
{
    std::uint64_t const x = std::uint64_t(in);
    std::uint64_t out = 0;
    for (int i = 0; i < n; ++i)
        out = (out << 1) | ((x >> (64 - table[i])) & 1);
    return (long long)out;
}

int DEA::rotate(int value, int count, int width)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case here and the early
    // return for a count of 0 below.
    std::uint32_t const mask = width >= 32 ? ~0u : (1u << width) - 1;
    std::uint32_t const v = std::uint32_t(value) & mask;
    count %= width;
    if (count == 0)
        return int(v);
    return int(((v << count) | (v >> (width - count))) & mask);
}

DEA::RoundKeys DEA::makeKeys(long long key)
{
    std::uint64_t const cd = std::uint64_t(perm(key, keyReducePerm, 56));
    int const c = int((cd >> kHalfBits) & kHalfMask);
    int const d = int(cd & kHalfMask);
    RoundKeys keys{};
    // keyRot holds totals, not steps, so each round rotates the original c and d.
    for (int round = 0; round < 16; ++round) {
        std::uint64_t const shifted = (std::uint64_t(std::uint32_t(rotate(c, keyRot[round], kHalfBits))) << kHalfBits) |
                                      std::uint32_t(rotate(d, keyRot[round], kHalfBits));
        // keyCompressPerm numbers the 56 bits from the top, so align them at the top of a word.
        std::uint64_t const k = std::uint64_t(perm((long long)(shifted << 8), keyCompressPerm, 48));
        std::uint32_t even = 0;
        std::uint32_t odd = 0;
        for (int box = 0; box < 8; ++box) {
            // Box 0 takes bits 47 to 42 of k into the top byte of even; box 7 takes bits 5 to 0
            // into the lowest byte of odd.
            std::uint32_t const group = std::uint32_t(k >> (42 - 6 * box)) & 0x3f;
            std::uint32_t& word = box % 2 == 0 ? even : odd;
            word |= group << (24 - 8 * (box / 2));
        }
        keys[round] = (long long)((std::uint64_t(even) << 32) | odd);
    }
    return keys;
}
