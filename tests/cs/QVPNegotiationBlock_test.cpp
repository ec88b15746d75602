/*
 * Checks the eight-byte negotiation block in both directions, encoding a version and a value into
 * fixed bytes and decoding them again, and checks that the refusal marker is told apart from a
 * near copy of it.
 */
#include "cs/connection/QVPNegotiationBlock.h"

#include <gtest/gtest.h>

#include <vector>

using corvane::QVPNegotiationBlock;
using Block = std::vector<unsigned char>;

TEST(QVPNegotiationBlock, WorkedBytes)
{
    struct Case {
        short version;
        int value;
        Block bytes;
    };
    // For 0x1a01 the bytes 0xb4 0x01 carry seven bits each: 0x34 * 128 + 1 = 0x1a01.
    const Case cases[] = {
        {5, 0x3a00, {0x00, 0x05, 0x80, 0x80, 0x3a, 0x00, 0x00, 0x00}},
        {5, 0x3a01, {0x00, 0x05, 0x80, 0x80, 0x3a, 0x01, 0x00, 0x00}},
        {5, 0x1a01, {0x00, 0x05, 0xb4, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {-1, 0x100000, {0xff, 0xff, 0x80, 0xa0, 0x00, 0x00, 0x00, 0x00}},
        {-1, -1, {0xff, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // The 0xee fill shows that encode itself writes the zeros of the unused tail.
        Block written(QVPNegotiationBlock::Size, 0xee);
        QVPNegotiationBlock(c.version, c.value).encode(written.data());
        EXPECT_EQ(written, c.bytes) << std::hex << c.value;
        const QVPNegotiationBlock read = QVPNegotiationBlock::decode(c.bytes.data());
        EXPECT_EQ(read.version(), c.version);
        EXPECT_EQ(read.value(), c.value);
        EXPECT_FALSE(QVPNegotiationBlock::isRefusal(c.bytes.data()));
    }
}

TEST(QVPNegotiationBlock, RefusalMarker)
{
    const unsigned char marker[] = "_USERSA_";
    const unsigned char almost[] = "_USERSA-";
    EXPECT_TRUE(QVPNegotiationBlock::isRefusal(marker));
    EXPECT_FALSE(QVPNegotiationBlock::isRefusal(almost));
}
