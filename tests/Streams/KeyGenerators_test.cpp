/*
 * Checks two key generators against values worked out independently. PRSG is seeded, clocked once
 * and compared byte by byte with a known 20-byte state. X9_17KeyGen depends on the processor
 * clock, so its test searches the possible clock readings with DES and carries its own copy of the
 * hidden state from call to call.
 */
#include "Streams/DES.h"
#include "Streams/Exception.h"
#include "Streams/PRSG.h"
#include "Streams/X9_17KeyGen.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes state(PRSG& g)
{
    auto b = g.toByteArray();
    return Bytes(b.get(), b.get() + PRSG::getByteArraySize());
}

TEST(PRSG, SeedLayoutAndAllZeroSeed)
{
    Bytes seed(20, 0);
    PRSG zero(seed.data(), 20);
    // A register of zeros would stay zero under the shift and feedback tested below, so a zero
    // seed is stored with 0x01 in its first byte.
    Bytes expected(20, 0);
    expected[0] = 0x01;
    EXPECT_EQ(state(zero), expected);

    // The values 1 to 24 are all different, so the comparison shows that the first twenty are used
    // in order and the last four ignored.
    Bytes counting(24);
    for (int i = 0; i < 24; ++i)
        counting[i] = static_cast<unsigned char>(i + 1);
    PRSG g(counting.data(), 24);
    EXPECT_EQ(state(g), Bytes(counting.begin(), counting.begin() + 20));
}

TEST(PRSG, ShortSeedIsRefused)
{
    Bytes seed(19, 1);
    try {
        PRSG g(seed.data(), 19);
        FAIL() << "no exception";
    } catch (const IllegalArgumentException& e) {
        EXPECT_STREQ(e.getMessage(), "The seed byte array must be at least twenty bytes.");
    }
}

TEST(PRSG, ClockShiftsAcrossWordsAndFeedsBack)
{
    struct Case {
        Bytes seed;
        Bytes after;
    };
    // Lists the words from s4 down to s0, each with its most significant byte first, to match the
    // byte order of the state.
    auto words = [](unsigned s4, unsigned s3, unsigned s2, unsigned s1, unsigned s0) {
        Bytes b;
        for (unsigned w : {s4, s3, s2, s1, s0}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                b.push_back(static_cast<unsigned char>(w >> shift));
        }
        return b;
    };
    // Each clock shifts the 160 bits right by one. In the second case the low bit of each of the
    // first four words becomes the top bit of the next. A 1 shifted out at the end is fed back by
    // XOR with 0xC0000000 in the first word and 0x40000000 in the last: in the third case
    // 0x80000000 becomes 0x40000000 ^ 0xC0000000 = 0x80000000, and 3 becomes 1 ^ 0x40000000.
    const Case cases[] = {
        {words(0, 0, 0, 0, 1), words(0xC0000000, 0, 0, 0, 0x40000000)},
        {words(1, 1, 1, 1, 0), words(0, 0x80000000, 0x80000000, 0x80000000, 0x80000000)},
        {words(0x80000000, 0, 0, 0, 3), words(0x80000000, 0, 0, 0, 0x40000001)},
    };
    for (const Case& c : cases) {
        PRSG g(c.seed.data(), 20);
        g.clock();
        EXPECT_EQ(state(g), c.after);
    }
}

// R = E(E(T) ^ V) and V' = E(E(T) ^ R) for a clock reading T taken during the call.
TEST(X9_17KeyGen, OutputsFollowFromTheClockAndTheState)
{
    const long long key = 0x0123456789ABCDEF;
    const DES des(key);
    long long v = 0x1122334455667788;
    X9_17KeyGen gen(key, v);
    for (int call = 0; call < 3; ++call) {
        const std::clock_t before = std::clock();
        const long long r = gen.nextKey();
        const std::clock_t after = std::clock();
        bool found = false;
        // The reading used inside the call is unknown but lies between before and after, so each
        // tick in that range is tried.
        for (std::clock_t t = before; t <= after && !found; ++t) {
            const long long i = des.encrypt(static_cast<long long>(t));
            if (des.encrypt(i ^ v) == r) {
                // Keeps the test's state in step with the generator; with the old v the next
                // output could not be matched.
                v = des.encrypt(i ^ r);
                found = true;
            }
        }
        ASSERT_TRUE(found) << "call " << call;
    }
}

}
