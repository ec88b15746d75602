/*
 * Checks the bytes a channel puts on the wire and how it reads them back, along with its byte
 * counts, marks, output buffer and storage slots. Most tests write on one channel, flush, compare
 * the captured bytes and read them from the other channel. Bytes left unread would shift whatever
 * is read next, so a test that goes on reading first takes them off. The storage slots are shared
 * by the whole process, so the tests that reserve them free the table at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_Version.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

// Channel A writes, channel B reads; the reading side receives its bytes chunk at a time.
class ChannelTest : public ::testing::TestWithParam<int> {
protected:
    ChannelTest() : trees(CS_Version(4, 0, 3, 0), GetParam()) {}

    // What A has written so far, passed on to B.
    std::vector<unsigned char> sent()
    {
        writer().flush();
        return trees.a.channel->takeSent();
    }
    MemoryChannel& writer() { return *trees.a.channel; }
    MemoryChannel& reader() { return *trees.b.channel; }

    TwoTrees trees;
};

INSTANTIATE_TEST_SUITE_P(Chunks, ChannelTest, ::testing::Values(1, 3, 4096));

TEST_P(ChannelTest, IntsShortsAndVersionsHaveTheWireBytesAndReadBack)
{
    // An int takes one, two, four or five bytes, highest bits first, and is sign-extended. The
    // first three bytes carry seven bits each, and their top bit says that more follow; a fourth
    // byte carries eight bits and a fifth the lowest three. So one byte spans -64 to 63, two span
    // -8192 to 8191 and four hold 29 bits. 64 is 0x80 0x40, that is 0 * 128 + 64; 1 << 28 no
    // longer fits 29 signed bits and starts with 0x88, that is 8 << 25.
    struct Case {
        int value;
        std::vector<unsigned char> wire;
    } const cases[] = {
        {0, bytes({0x00})},
        {-1, bytes({0x7F})},
        {-64, bytes({0x40})},
        {64, bytes({0x80, 0x40})},
        {-65, bytes({0xFF, 0x3F})},
        {8191, bytes({0xBF, 0x7F})},
        {8192, bytes({0x80, 0x80, 0x20, 0x00})},
        {-8193, bytes({0xFF, 0xFF, 0x5F, 0xFF})},
        {1 << 28, bytes({0x88, 0x80, 0x80, 0x00, 0x00})},
        {0x7fffffff, bytes({0xBF, 0xFF, 0xFF, 0xFF, 0x07})},
        {-0x7fffffff - 1, bytes({0xC0, 0x80, 0x80, 0x00, 0x00})},
    };
    for (Case const& c : cases) {
        writer().writeInt(c.value);
        EXPECT_EQ(sent(), c.wire) << c.value;
        EXPECT_EQ(reader().readInt(), c.value);
    }

    // This unsigned value goes out as 0xC0 and four plain bytes, not in the five-byte form of
    // writeInt. readFully takes these five off the reader, so that readShort starts at 0xFF 0xFE.
    writer().writeUnsignedInt(0x40000000);
    EXPECT_EQ(sent(), bytes({0xC0, 0x40, 0x00, 0x00, 0x00}));
    writer().writeShort(-2);
    writer().writeUnsignedShort(0xBEEF);
    EXPECT_EQ(sent(), bytes({0xFF, 0xFE, 0xBE, 0xEF}));
    unsigned char tagged[5];
    reader().readFully(tagged, 0, 5);
    EXPECT_EQ(reader().readShort(), -2);
    EXPECT_EQ(reader().readChar(), static_cast<wchar_t>(0xBEEF));

    // With a version, >> writes to the channel and << reads from it. Each of the four fields takes
    // two bytes, high byte first: 28571 is 0x6F9B.
    CS_Version(6, 0, 1, 28571) >> &writer();
    EXPECT_EQ(sent(), bytes({0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x6F, 0x9B}));
    CS_Version version;
    version << &reader();
    EXPECT_EQ(version, CS_Version(6, 0, 1, 28571));

    // A long is read as two ints in their compact form, the high half first.
    writer().writeInt(-1);
    writer().writeInt(5);
    sent();
    EXPECT_EQ(reader().readLong(), static_cast<long long>(0xFFFFFFFF00000005ULL));
}

TEST_P(ChannelTest, OnlyTheByteOneReadsAsTrue)
{
    reader().deliver(bytes({0x01, 0x02, 0x00, 0xFF}));
    EXPECT_TRUE(reader().readBoolean());
    EXPECT_FALSE(reader().readBoolean());
    EXPECT_FALSE(reader().readBoolean());
    EXPECT_FALSE(reader().readBoolean());
}

TEST_P(ChannelTest, ReadsPastTheDataFailWithNoMoreData)
{
    // The top bit of 0x80 announces another byte that never comes. The failed readInt still uses
    // up the 0x80: if it stayed, four bytes would be there below and readFully would succeed.
    reader().deliver(bytes({0x80}));
    EXPECT_EQ(failureCode([&] { reader().readInt(); }), 11018);
    unsigned char block[8];
    reader().deliver(bytes({1, 2, 3}));
    EXPECT_EQ(failureCode([&] { reader().readFully(block, 0, 4); }), 11018);
}

TEST_P(ChannelTest, StringsInModifiedUtf8)
{
    std::wstring const text = L"A\u00e9\u20ac";
    writer().writeUTF(text.c_str());
    EXPECT_EQ(sent(), bytes({0x00, 0x06, 0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    // The caller owns the string that readUTF returns and gives it back with releaseUTF.
    wchar_t* read = reader().readUTF();
    EXPECT_EQ(std::wstring(read), text);
    CS_Channel::releaseUTF(read);

    // A character above U+FFFF is a surrogate pair of two three-byte sequences, as Java writes
    // it, and reads back as one character; the over-long C0 80 reads as U+0000.
    writer().writeUTF(L"\U0001F600");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the surrogate 0xD83D, and its
    // lower ten, 0x200, give 0xDE00; each takes three bytes, which makes the count 6.
    EXPECT_EQ(sent(), bytes({0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
    read = reader().readUTF();
    EXPECT_EQ(std::wstring(read), L"\U0001F600");
    CS_Channel::releaseUTF(read);

    reader().deliver(bytes({0x00, 0x02, 0xC0, 0x80}));
    read = reader().readUTF();
    EXPECT_EQ(read[0], L'\0');
    CS_Channel::releaseUTF(read);
}

TEST_P(ChannelTest, MalformedStringsAreRefused)
{
    std::vector<unsigned char> const malformed[] = {
        bytes({0x00, 0x01, 0x80}),              // continuation byte as lead
        bytes({0x00, 0x01, 0xF0}),              // four-byte lead
        bytes({0x00, 0x01, 0xC3, 0xA9}),        // sequence runs past the count
        bytes({0x00, 0x03, 0xE2, 0x28, 0xA1}),  // second byte is not a continuation
    };
    for (auto const& input : malformed) {
        reader().deliver(input);
        EXPECT_EQ(failureCode([&] { CS_Channel::releaseUTF(reader().readUTF()); }), 11224);
        // A refused string can leave bytes behind, such as the 0xA9 that lies past its count of 1,
        // and they would be read as part of the next count.
        while (reader().available() > 0)
            reader().read();
    }
}

TEST_P(ChannelTest, StringLimitIs65535EncodedBytes)
{
    writer().writeUTF(std::wstring(21845, L'\u20ac').c_str());
    EXPECT_EQ(sent().size(), 2u + 65535u);

    // 21845 characters of three bytes make exactly 65535, the most a two-byte count can hold; one
    // more makes 65538. The lone 0x2A shows that a refused string leaves nothing in the output,
    // not even its count.
    writer().write(0x2A);
    EXPECT_EQ(failureCode([&] { writer().writeUTF(std::wstring(21846, L'\u20ac').c_str()); }), 11225);
    EXPECT_EQ(sent(), bytes({0x2A}));
}

TEST_P(ChannelTest, CountsEveryByteBothWays)
{
    unsigned char block[5000] = {};
    writer().writeInt(300);
    writer().write(block, 100);
    writer().write(block, 5000);
    EXPECT_EQ(writer().getBytesWritten(), 2u + 100u + 5000u);
    sent();
    unsigned char target[5102];
    reader().readFully(target, 0, 5102);
    EXPECT_EQ(reader().getBytesRead(), 5102u);
}

// Input marks are tested on bytes that arrive in one piece: a refill moves a mark to 0, where
// it counts as none.
TEST(ChannelMarks, MarksAndResets)
{
    TwoTrees trees;
    MemoryChannel& writer = *trees.a.channel;
    MemoryChannel& reader = *trees.b.channel;
    auto sent = [&] {
        writer.flush();
        return writer.takeSent();
    };
    // For output, position 0 is a real mark, unlike for input: the reset takes back the two bytes
    // of 300, and just the 1 is sent.
    EXPECT_EQ(writer.markOutputStream(), 0);
    writer.writeInt(300);
    writer.resetOutputStream();
    writer.writeInt(1);
    EXPECT_EQ(sent(), bytes({0x01}));
    EXPECT_EQ(failureCode([&] { writer.resetOutputStream(); }), 11031);
    EXPECT_EQ(reader.read(), 1);

    reader.deliver(bytes({1, 2, 3}));
    reader.read();
    EXPECT_EQ(reader.markInputStream(), 1);
    reader.read();
    reader.resetInputStream();
    EXPECT_EQ(reader.read(), 2);
    EXPECT_EQ(reader.read(), 3);

    // A mark at position 0 counts as none.
    EXPECT_EQ(writer.markInputStream(), 0);
    EXPECT_EQ(failureCode([&] { writer.resetInputStream(); }), 11031);
}

// A mark set once every buffered byte is read stays a mark through the next refill (moved to 0
// it would count as none).
TEST(ChannelMarks, AMarkAtTheEndOfTheBufferedBytesSurvivesTheRefill)
{
    TwoTrees trees;
    MemoryChannel& reader = *trees.b.channel;
    reader.deliver(bytes({1}));
    EXPECT_EQ(reader.read(), 1);
    EXPECT_EQ(reader.markInputStream(), 1);
    reader.deliver(bytes({2, 3}));
    EXPECT_EQ(reader.read(), 2);
    EXPECT_EQ(reader.read(), 3);
    // The reset goes back to just before the 2, the first byte that arrived after the mark was
    // set.
    reader.resetInputStream();
    EXPECT_EQ(reader.read(), 2);
    EXPECT_EQ(reader.read(), 3);
}

// A channel whose flushes are counted, to see when the output buffer is passed on.
class CountingChannel : public MemoryChannel {
public:
    void flushOutputBuffer() override
    {
        ++flushes;
        MemoryChannel::flushOutputBuffer();
    }
    void writeLargeByteArray(unsigned char const* data, int n) override
    {
        largeBlocks.push_back(n);
        MemoryChannel::writeLargeByteArray(data, n);
    }
    // Returns the bytes still in the buffer. A result equal to n shows that the filling itself
    // passed nothing on, even with 4096 bytes, where the buffer is full.
    int prefill(int n)
    {
        for (int i = 0; i < n; ++i)
            write(0);
        return m_outputLength;
    }
    int flushes = 0;
    std::vector<int> largeBlocks;
};

TEST(ChannelOutput, FlushThresholds)
{
    // The buffer holds 4096 bytes. A single byte may take the last free place without a flush, but
    // a short or a block has to leave at least one byte free: 4000 + 95 stays in the buffer, while
    // 4000 + 96 is passed on.
    struct Case {
        char const* name;
        int filled;
        std::function<void(CountingChannel&)> write;
        int flushes;
    } const cases[] = {
        {"short with 2 free", 4094, [](CountingChannel& c) { c.writeShort(1); }, 1},
        {"short with 3 free", 4093, [](CountingChannel& c) { c.writeShort(1); }, 0},
        {"byte with 1 free", 4095, [](CountingChannel& c) { c.write(1); }, 0},
        {"byte with 0 free", 4096, [](CountingChannel& c) { c.write(1); }, 1},
        {"block that fills the rest", 4000, [](CountingChannel& c) { unsigned char b[96] = {}; c.write(b, 96); }, 1},
        {"block with room to spare", 4000, [](CountingChannel& c) { unsigned char b[95] = {}; c.write(b, 95); }, 0},
    };
    for (Case const& c : cases) {
        CS_RCPtr<CountingChannel*> channel(new CountingChannel());
        EXPECT_EQ(channel->prefill(c.filled), c.filled);
        c.write(*channel);
        EXPECT_EQ(channel->flushes, c.flushes) << c.name;
    }

    CS_RCPtr<CountingChannel*> channel(new CountingChannel());
    unsigned char block[4096] = {};
    channel->write(block, 4095);
    channel->write(block, 4096);
    // The block of 4095 bytes went through the buffer; the one as large as the buffer is handed
    // over in one piece.
    EXPECT_EQ(channel->largeBlocks, std::vector<int>{4096});
}

TEST(ChannelStorage, SlotsKeepOneValuePerChannelAndStayReserved)
{
    // The cleanup lambda captures nothing, so it can reach the list just because it is static.
    // That also makes the list outlive a run of the test, hence the clear.
    static std::vector<int> cleaned;
    cleaned.clear();
    TwoTrees trees;
    int slot = CS_Channel::reserveStorage([](int value) { cleaned.push_back(value); });
    ASSERT_GE(slot, 0);
    CS_RCPtr<MemoryChannel*> first(new MemoryChannel());
    CS_RCPtr<MemoryChannel*> second(new MemoryChannel());
    first->setStorageValue(slot, 7);
    second->setStorageValue(slot, 9);
    // StorageSlotCount is one past the last slot. Setting a value there changes nothing, and
    // reading slot -1 gives 0.
    second->setStorageValue(CS_Channel::StorageSlotCount, 1);
    EXPECT_EQ(second->getStorageValue(slot), 9);
    EXPECT_EQ(second->getStorageValue(-1), 0);

    first.reset();
    EXPECT_EQ(cleaned, std::vector<int>{7});
    // The slot stays reserved for the second channel, whose value is cleaned up in turn.
    EXPECT_NE(CS_Channel::reserveStorage([](int) {}), slot);
    second.reset();
    EXPECT_EQ(cleaned, (std::vector<int>{7, 9}));
    // The slot number returned by the second reserveStorage was not kept, so the loop frees the
    // whole table. The next test needs it empty to get the slots from 0 upwards.
    for (int i = 0; i < CS_Channel::StorageSlotCount; ++i)
        CS_Channel::freeStorage(i);
}

TEST(ChannelStorage, AllThirtyTwoSlotsThenNone)
{
    TwoTrees trees;
    for (int i = 0; i < CS_Channel::StorageSlotCount; ++i)
        EXPECT_EQ(CS_Channel::reserveStorage([](int) {}), i);
    EXPECT_EQ(CS_Channel::reserveStorage([](int) {}), -1);
    CS_Channel::freeStorage(5);
    EXPECT_EQ(CS_Channel::reserveStorage([](int) {}), 5);
    for (int i = 0; i < CS_Channel::StorageSlotCount; ++i)
        CS_Channel::freeStorage(i);
}

}  // namespace
