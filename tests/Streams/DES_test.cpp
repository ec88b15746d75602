/*
 * Checks the DES cipher and its DEA building blocks against published answers, against OpenSSL,
 * and against the permutation tables that DEA itself holds. Two small helpers, ourEncrypt() and
 * opensslEncrypt(), put one block through either implementation so that results can be compared as
 * plain 64-bit numbers. The later tests go below the cipher, to key parity, the bit permutations,
 * the S-boxes and the rotation, so that a fault can be traced to one part.
 */
#include "Streams/DEA.h"
#include "Streams/DES.h"
#include "tests/Streams/support/OpenSSLCipher.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Keys and blocks are numbers whose top byte is the first byte of the block, the order that
// bigEndian() produces for OpenSSL.
struct KnownAnswer {
    std::uint64_t key;
    std::uint64_t plain;
    std::uint64_t cipher;
};

// Published answers: the standard's own example, the ECB example of the modes standard, and
// entries of the validation tables (variable plaintext, variable key, permutation and
// substitution tests).
const KnownAnswer kPublished[] = {
    {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
    {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},
    {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
    {0x0101010101010101, 0x4000000000000000, 0xDD7F121CA5015619},
    {0x0101010101010101, 0x2000000000000000, 0x2E8653104F3834EA},
    {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D},
    {0x4001010101010101, 0x0000000000000000, 0x0EEC1487DD8C26D5},
    {0x1046913489980131, 0x0000000000000000, 0x88D55E54F54C97B4},
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B},
};

// DES works on signed numbers, so the casts go both ways and keep the bits: a key such as
// 0x8001010101010101 is simply negative inside. A new DES object per call means no key carries
// over.
std::uint64_t ourEncrypt(std::uint64_t key, std::uint64_t plain)
{
    return static_cast<std::uint64_t>(DES(static_cast<long long>(key)).encrypt(static_cast<long long>(plain)));
}

std::uint64_t opensslEncrypt(std::uint64_t key, std::uint64_t plain)
{
    // The empty argument is the initialization vector, which ECB does not use, and true selects
    // encryption. The result must be as long as the input, without padding, to compare with ours.
    return fromBigEndian(opensslCrypt("DES-ECB", bigEndian(key), {}, bigEndian(plain), true));
}

TEST(DES, PublishedAnswersMatchOursAndOpenSSL)
{
    for (const KnownAnswer& v : kPublished) {
        SCOPED_TRACE(testing::Message() << std::hex << "key " << v.key << " plain " << v.plain);
        EXPECT_EQ(ourEncrypt(v.key, v.plain), v.cipher);
        EXPECT_EQ(opensslEncrypt(v.key, v.plain), v.cipher);
        // This object has not encrypted anything, so decryption must work from the key setup
        // alone.
        DES des(static_cast<long long>(v.key));
        EXPECT_EQ(static_cast<std::uint64_t>(des.decrypt(static_cast<long long>(v.cipher))), v.plain);
    }
}

// Every single-bit plaintext under the all-parity key, and every single-bit key (parity bits
// included, which must not matter) on the zero block: each bit's path through the tables.
TEST(DES, SingleBitPlaintextsAndKeysMatchOpenSSL)
{
    for (int bit = 0; bit < 64; ++bit) {
        // Bit 0 is the lowest bit of the last byte. Bits 0, 8, 16 and so on up to 56 are the
        // parity bits, for which single | 0x0101010101010101 is just the all-parity key.
        const std::uint64_t single = std::uint64_t{1} << bit;
        EXPECT_EQ(ourEncrypt(0x0101010101010101, single), opensslEncrypt(0x0101010101010101, single)) << bit;
        EXPECT_EQ(ourEncrypt(single | 0x0101010101010101, 0), opensslEncrypt(single | 0x0101010101010101, 0)) << bit;
        EXPECT_EQ(ourEncrypt(single, 0), ourEncrypt(single | 0x0101010101010101, 0)) << bit;
    }
}

TEST(DES, RandomKeysAndBlocksMatchOpenSSLBothWays)
{
    std::mt19937_64 rng(20260101);
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t key = rng();
        const Bytes plain = bigEndian({rng(), rng(), rng()});
        DES des(static_cast<long long>(key));
        Bytes ours(plain.size());
        Bytes back(plain.size());
        // Three blocks at offsets 0, 8 and 16. Enciphering and deciphering alternate on one
        // object, so neither may disturb the key schedule of the other, and both must honour the
        // offsets.
        for (std::size_t off = 0; off < plain.size(); off += 8) {
            des.encipherBlock(plain.data(), static_cast<int>(off), ours.data(), static_cast<int>(off));
            des.decipherBlock(ours.data(), static_cast<int>(off), back.data(), static_cast<int>(off));
        }
        // ASSERT stops at the first bad key instead of repeating the same failure for up to 300 of
        // them.
        ASSERT_EQ(ours, opensslCrypt("DES-ECB", bigEndian(key), {}, plain, true)) << std::hex << key;
        ASSERT_EQ(back, plain);
        // Deciphering blocks that were never enciphered, against OpenSSL's decryption.
        const Bytes noise = bigEndian(rng());
        Bytes deciphered(8);
        des.decipherBlock(noise.data(), 0, deciphered.data(), 0);
        ASSERT_EQ(deciphered, opensslCrypt("DES-ECB", bigEndian(key), {}, noise, false));
    }
}

TEST(DES, ParityIsSetPerByte)
{
    // Odd parity per byte is wanted. In 0x1334577B9BBCDFF1 only 0x7B has an even count, six bits,
    // and becomes 0x7A with five; the other seven bytes stay as they are.
    struct Case {
        std::uint64_t key;
        std::uint64_t withParity;
        bool hadParity;
    };
    const Case cases[] = {
        {0x0000000000000000, 0x0101010101010101, false},
        // Bytes of even parity get their low bit flipped, either way.
        {0x0303030303030303, 0x0202020202020202, false},
        {0x1334577B9BBCDFF1, 0x1334577A9BBCDFF1, false},
        {0x0123456789ABCDEF, 0x0123456789ABCDEF, true},
        {0x0101010101010101, 0x0101010101010101, true},
        {0xFEFEFEFEFEFEFEFE, 0xFEFEFEFEFEFEFEFE, true},
        {0xFFFFFFFFFFFFFFFF, 0xFEFEFEFEFEFEFEFE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        EXPECT_EQ(static_cast<std::uint64_t>(DES::paritySet(static_cast<long long>(c.key))), c.withParity);
        EXPECT_EQ(DES::isParity(static_cast<long long>(c.key)), c.hadParity);
        // Whatever went in, the output of paritySet() must pass isParity().
        EXPECT_TRUE(DES::isParity(DES::paritySet(static_cast<long long>(c.key))));
    }
}

// The exchange networks must move every bit as the standard's permutation tables say.
TEST(DEA, PermutationNetworksFollowTheTables)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        // The first 64 values have one bit set each, so a failure shows which bit went astray; the
        // other 136 are random mixtures. Shifting an unsigned 1 lets bit 63 be reached without
        // overflowing a signed number.
        const long long x = static_cast<long long>(i < 64 ? std::uint64_t{1} << i : rng());
        EXPECT_EQ(DEA::initialPerm(x), DEA::perm(x, DEA::initPerm, 64));
        EXPECT_EQ(DEA::finalPerm(x), DEA::perm(x, DEA::finPerm, 64));
        EXPECT_EQ(DEA::finalPerm(DEA::initialPerm(x)), x);
    }
}

TEST(DEA, SBoxRowsArePermutationsAndRotationWraps)
{
    for (const auto& box : DEA::sBox) {
        for (const auto& row : box) {
            // One bit per value seen. Sixteen entries that cover 0 to 15 once each give 0xFFFF; a
            // repeated value leaves a gap, and one above 15 sets a higher bit.
            unsigned seen = 0;
            for (unsigned char v : row)
                seen |= 1u << v;
            EXPECT_EQ(seen, 0xFFFFu);
        }
    }
    // In a 28-bit word, 0x8000001 has bits 27 and 0 set. One step left wraps bit 27 to 0 and moves
    // bit 0 to 1, which gives 3; 28 steps are a full turn.
    EXPECT_EQ(DEA::rotate(0x8000001, 1, 28), 0x0000003);
    EXPECT_EQ(DEA::rotate(0x8000001, 28, 28), 0x8000001);
    EXPECT_EQ(DEA::rotate(0x1, 27, 28), 0x8000000);
}

}
