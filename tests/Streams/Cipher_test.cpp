#include "Streams/Crypt.h"
#include "Streams/DES.h"
#include "tests/Streams/support/OpenSSLCipher.h"

#include <gtest/gtest.h>

namespace {

TEST(Cipher, EncipherPadsTheLastPartialBlockWith0x55)
{
    const DES des(0x0123456789ABCDEF);
    const Bytes nine = hexBytes("00 11 22 33 44 55 66 77 88");
    int outLen = -1;
    auto out = des.encipher(nine.data(), 0, 9, outLen);
    ASSERT_EQ(outLen, 16);
    const Bytes cipherText(out.get(), out.get() + 16);
    const Bytes expectedPlain = hexBytes("00 11 22 33 44 55 66 77 88 55 55 55 55 55 55 55");
    EXPECT_EQ(opensslCrypt("DES-ECB", bigEndian(0x0123456789ABCDEF), {}, cipherText, false), expectedPlain);
    auto back = des.decipher(cipherText.data(), 0, 16);
    EXPECT_EQ(Bytes(back.get(), back.get() + 16), expectedPlain);
}

TEST(Cipher, EmptyRunsAndOffsets)
{
    const DES des(0x0123456789ABCDEF);
    const Bytes data = hexBytes("FF FF 4E 6F 77 20 69 73 20 74");
    int outLen = -1;
    EXPECT_NE(des.encipher(data.data(), 0, 0, outLen), nullptr);
    EXPECT_EQ(outLen, 0);
    auto out = des.encipher(data.data(), 2, 8, outLen);
    ASSERT_EQ(outLen, 8);
    EXPECT_EQ(Bytes(out.get(), out.get() + 8), hexBytes("3FA40E8A984D4815"));
}

TEST(Crypt, PacksBigEndian)
{
    unsigned char b[12] = {};
    Crypt::intToBytes(-2, b, 1);
    EXPECT_EQ(Bytes(b, b + 6), hexBytes("00 FF FF FF FE 00"));
    EXPECT_EQ(Crypt::bytesToInt(b, 1), -2);
    Crypt::longToBytes(static_cast<long long>(0x8899AABBCCDDEEFF), b, 3);
    EXPECT_EQ(Bytes(b + 3, b + 11), hexBytes("8899AABBCCDDEEFF"));
    EXPECT_EQ(static_cast<unsigned long long>(Crypt::bytesToLong(b, 3)), 0x8899AABBCCDDEEFFull);

    const int ints[] = {0, 0x01020304, -1, 0x7FFFFFFF};
    unsigned char packed[9] = {};
    Crypt::intsToBytes(ints, 1, 2, packed, 1);
    EXPECT_EQ(Bytes(packed, packed + 9), hexBytes("00 01020304 FFFFFFFF"));
    int unpacked[4] = {};
    Crypt::bytesToInts(packed, 1, unpacked, 2, 2);
    EXPECT_EQ(unpacked[2], 0x01020304);
    EXPECT_EQ(unpacked[3], -1);
}

TEST(Crypt, ComparesAndFills)
{
    const unsigned char a[] = {1, 2, 3};
    const unsigned char b[] = {1, 2, 4};
    EXPECT_TRUE(Crypt::equals(a, 3, a, 3));
    EXPECT_FALSE(Crypt::equals(a, 3, b, 3));
    EXPECT_FALSE(Crypt::equals(a, 2, a, 3));
    EXPECT_TRUE(Crypt::equals(a, 2, b, 2));

    unsigned char buf[6] = {9, 9, 9, 9, 9, 9};
    Crypt::fill(0x55, buf, 1, 3);
    Crypt::zero(buf, 4, 1);
    Crypt::fill(0x77, buf, 0, 0);
    Crypt::zero(buf, 0, -4);
    EXPECT_EQ(Bytes(buf, buf + 6), hexBytes("09 55 55 55 00 09"));
}

}
