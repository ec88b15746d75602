#include "Streams/CBCCipher.h"
#include "Streams/DES.h"
#include "Streams/EDECipher.h"
#include "Streams/TripleDESCBC.h"
#include "tests/Streams/support/OpenSSLCipher.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Bytes encipherAll(const Cipher& cipher, const Bytes& plain)
{
    int outLen = 0;
    auto out = cipher.encipher(plain.data(), 0, static_cast<int>(plain.size()), outLen);
    return Bytes(out.get(), out.get() + outLen);
}

Bytes decipherAll(const Cipher& cipher, const Bytes& data)
{
    auto out = cipher.decipher(data.data(), 0, static_cast<int>(data.size()));
    return Bytes(out.get(), out.get() + data.size());
}

Bytes randomBytes(std::mt19937_64& rng, std::size_t n)
{
    Bytes b(n);
    for (auto& byte : b)
        byte = static_cast<unsigned char>(rng());
    return b;
}

TEST(CBCCipher, ModesStandardCbcVector)
{
    const DES des(0x0123456789ABCDEF);
    const Bytes iv = hexBytes("1234567890ABCDEF");
    const Bytes plain(reinterpret_cast<const unsigned char*>("Now is the time for all "),
                      reinterpret_cast<const unsigned char*>("Now is the time for all ") + 24);
    const Bytes expected = hexBytes("E5C7CDDE872BF27C 43E934008C389C0F 683788499A7C05F6");
    CBCCipher cbc(&des, iv.data());
    EXPECT_EQ(encipherAll(cbc, plain), expected);
    EXPECT_EQ(decipherAll(cbc, expected), plain);
}

// The chains run on from call to call: a run cut into pieces of whole blocks enciphers as OpenSSL
// enciphers the whole run, and one object deciphers while it enciphers.
TEST(CBCCipher, ChainsContinueAcrossCallsAndMatchOpenSSL)
{
    std::mt19937_64 rng(99);
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t key = rng();
        const Bytes iv = bigEndian(rng());
        const Bytes plain = randomBytes(rng, 8 * (1 + rng() % 12));
        const Bytes expected = opensslCrypt("DES-CBC", bigEndian(key), iv, plain, true);

        const DES des(static_cast<long long>(key));
        CBCCipher cbc(&des, iv.data());
        Bytes ours;
        Bytes back;
        for (std::size_t off = 0; off < plain.size();) {
            const std::size_t piece = std::min<std::size_t>(8 * (1 + rng() % 3), plain.size() - off);
            const Bytes part = encipherAll(cbc, Bytes(plain.begin() + off, plain.begin() + off + piece));
            ours.insert(ours.end(), part.begin(), part.end());
            const Bytes clear = decipherAll(cbc, part);
            back.insert(back.end(), clear.begin(), clear.end());
            off += piece;
        }
        ASSERT_EQ(ours, expected) << std::hex << key;
        ASSERT_EQ(back, plain);
    }
}

TEST(CBCCipher, SameBlockTwiceGivesTwoCipherBlocks)
{
    const DES des(0x133457799BBCDFF1);
    const Bytes iv = hexBytes("0011223344556677");
    const Bytes block = hexBytes("0123456789ABCDEF");
    CBCCipher writer(&des, iv.data());
    const Bytes first = encipherAll(writer, block);
    const Bytes second = encipherAll(writer, block);
    EXPECT_NE(first, second);
    CBCCipher reader(&des, iv.data());
    EXPECT_EQ(decipherAll(reader, first), block);
    EXPECT_EQ(decipherAll(reader, second), block);
}

// Without a vector both chains start from zero bytes, in both directions.
TEST(CBCCipher, WithoutVectorChainsStartAtZero)
{
    std::mt19937_64 rng(5);
    const std::uint64_t key = rng();
    const Bytes zeroIv(8, 0);
    const Bytes plain = randomBytes(rng, 40);
    const Bytes expected = opensslCrypt("DES-CBC", bigEndian(key), zeroIv, plain, true);
    const DES des(static_cast<long long>(key));
    CBCCipher writer(&des);
    EXPECT_EQ(encipherAll(writer, plain), expected);
    CBCCipher reader(&des);
    EXPECT_EQ(decipherAll(reader, expected), plain);
}

TEST(TripleDES, MatchesOpenSSLWithTwoAndThreeKeys)
{
    std::mt19937_64 rng(3);
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t k1 = rng(), k2 = rng(), k3 = rng();
        const Bytes plain = randomBytes(rng, 32);
        const Bytes zeroIv(8, 0);

        const TripleDES three(static_cast<long long>(k1), static_cast<long long>(k2), static_cast<long long>(k3));
        const Bytes threeOut = encipherAll(three, plain);
        ASSERT_EQ(threeOut, opensslCrypt("DES-EDE3-ECB", bigEndian({k1, k2, k3}), {}, plain, true));
        ASSERT_EQ(decipherAll(three, threeOut), plain);

        const TripleDES two(static_cast<long long>(k1), static_cast<long long>(k2));
        ASSERT_EQ(encipherAll(two, plain), opensslCrypt("DES-EDE-ECB", bigEndian({k1, k2}), {}, plain, true));

        TripleDESCBC threeCbc(static_cast<long long>(k1), static_cast<long long>(k2), static_cast<long long>(k3));
        const Bytes cbcOut = encipherAll(threeCbc, plain);
        ASSERT_EQ(cbcOut, opensslCrypt("DES-EDE3-CBC", bigEndian({k1, k2, k3}), zeroIv, plain, true));
        ASSERT_EQ(decipherAll(threeCbc, cbcOut), plain);

        TripleDESCBC twoCbc(static_cast<long long>(k1), static_cast<long long>(k2));
        ASSERT_EQ(encipherAll(twoCbc, plain), opensslCrypt("DES-EDE-CBC", bigEndian({k1, k2}), zeroIv, plain, true));
    }
}

}
