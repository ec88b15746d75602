/*
 * Checks the streams that read from and write to plain memory. Input tests cover a window of an
 * array, its end, skipping and marking. Output tests separate the two kinds of storage: an array
 * the stream owns, which grows on demand, and one lent by the caller, which has a fixed size and
 * makes a write that does not fit throw.
 */
#include "Streams/ByteArrayInputStream.h"
#include "Streams/ByteArrayOutputStream.h"
#include "Streams/IOException.h"
#include "tests/Streams/support/RecordingOutputStream.h"
#include "tests/Streams/support/StreamTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The window is given by start and end positions, the end not included: 4 to 9 is 5 bytes. Past
// the end a single-byte read gives 0xFF, which a data byte can also be, so only available() or the
// -1 of a block read tells the end for certain.
TEST(ByteArrayInputStream, ReadsItsWindowThenReportsTheEnd)
{
    auto bytes = countingBytes(12);
    ByteArrayInputStream in(bytes.data(), 4, 9);
    EXPECT_EQ(in.available(), 5);
    EXPECT_EQ(in.read(), 4);
    unsigned char b[8] = {};
    EXPECT_EQ(in.read(b, 1, 8), 4);
    EXPECT_EQ((std::vector<unsigned char>(b + 1, b + 5)), (std::vector<unsigned char>{5, 6, 7, 8}));
    EXPECT_EQ(in.read(), 0xFF);
    EXPECT_EQ(in.read(), 0xFF);
    EXPECT_EQ(in.read(b, 0, 8), -1);
    EXPECT_EQ(in.read(b, 0, 0), -1);
    EXPECT_EQ(in.available(), 0);
}

TEST(ByteArrayInputStream, SkipIsBoundedByWhatIsLeft)
{
    auto bytes = countingBytes(6);
    ByteArrayInputStream in(bytes.data(), 6);
    EXPECT_EQ(in.skip(4), 4);
    EXPECT_EQ(in.skip(-2), 0);
    EXPECT_EQ(in.skip(10), 2);
    EXPECT_EQ(in.skip(10), 0);
    EXPECT_EQ(in.read(), 0xFF);
}

// The argument of mark() is the position to return to, not a read limit as in BufferedInputStream.
// The stream stands at 5, yet reset() goes to 2, and it does so again later because the mark stays
// set.
TEST(ByteArrayInputStream, MarkIsAPosition)
{
    auto bytes = countingBytes(6);
    ByteArrayInputStream in(bytes.data(), 6);
    EXPECT_TRUE(in.markSupported());
    in.skip(5);
    in.mark(2);
    in.reset();
    EXPECT_EQ(in.read(), 2);
    in.skip(1);
    in.reset();
    EXPECT_EQ(in.read(), 2);
}

// The array is exactly full at 32 bytes, and one more doubles it to 64. A block of 100 is more
// than doubling would give, so the capacity becomes the 100 needed.
TEST(ByteArrayOutputStream, OwnedArrayGrows)
{
    ByteArrayOutputStream out;
    int capacity = 0;
    for (int i = 0; i < 32; ++i)
        out.write(static_cast<unsigned char>(i));
    out.getByteArray(&capacity);
    EXPECT_EQ(capacity, 32);
    out.write(32);
    unsigned char* array = out.getByteArray(&capacity);
    EXPECT_EQ(capacity, 64);
    EXPECT_EQ(out.size(), 33);
    EXPECT_EQ((std::vector<unsigned char>(array, array + 33)), countingBytes(33));

    ByteArrayOutputStream block;
    const auto hundred = countingBytes(100);
    block.write(hundred.data(), 0, 100);
    array = block.getByteArray(&capacity);
    EXPECT_EQ(capacity, 100);
    EXPECT_EQ((std::vector<unsigned char>(array, array + 100)), hundred);
}

TEST(ByteArrayOutputStream, CallersArrayNeverOverflows)
{
    unsigned char buf[9] = {};
    // A guard byte just behind the 8 lent ones; it must be unchanged after the writes that fail.
    buf[8] = 0xEE;
    ByteArrayOutputStream out(buf, 8);
    const auto bytes = countingBytes(8);
    out.write(bytes.data(), 0, 6);
    out.write(6);
    out.write(7);
    try {
        out.write(8);
        FAIL();
    } catch (const IOException& e) {
        EXPECT_STREQ(e.getMessage(), "Exceeds length of unowned buffer");
    }
    EXPECT_THROW(out.write(bytes.data(), 0, 1), IOException);
    EXPECT_EQ(out.size(), 8);
    EXPECT_EQ(buf[8], 0xEE);
    EXPECT_EQ(out.getByteArray(nullptr), buf);

    ByteArrayOutputStream partly(buf, 8);
    partly.write(bytes.data(), 0, 5);
    // 5 + 4 exceeds 8, and the block is refused as a whole: the size stays 5 although 3 more bytes
    // would have fitted.
    EXPECT_THROW(partly.write(bytes.data(), 0, 4), IOException);
    EXPECT_EQ(partly.size(), 5);
}

TEST(ByteArrayOutputStream, ResetKeepsTheArrayAndWriteToSendsOneBlock)
{
    ByteArrayOutputStream out(4);
    const unsigned char bytes[] = {9, 8, 7};
    out.write(bytes, 0, 3);
    RecordingOutputStream sink;
    out.writeTo(&sink);
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{9, 8, 7}));
    EXPECT_EQ(sink.writes, (std::vector<int>{3}));
    unsigned char* array = out.getByteArray(nullptr);
    out.reset();
    EXPECT_EQ(out.size(), 0);
    out.write(1);
    // The same pointer as before reset() shows that only the count was cleared and the storage is
    // used again.
    EXPECT_EQ(out.getByteArray(nullptr), array);
    EXPECT_EQ(array[0], 1);
}

// Swapping is refused for a null array and while bytes are held, since those would be lost. After
// reset() it succeeds, and the new length of 2 applies at once: the third byte throws.
TEST(ByteArrayOutputStream, SetByteArrayOnlyWhenEmpty)
{
    unsigned char first[4];
    unsigned char second[2];
    ByteArrayOutputStream out(first, 4);
    EXPECT_FALSE(out.setByteArray(nullptr, 4));
    out.write(1);
    EXPECT_FALSE(out.setByteArray(second, 2));
    EXPECT_EQ(out.getByteArray(nullptr), first);
    out.reset();
    EXPECT_TRUE(out.setByteArray(second, 2));
    out.write(5);
    out.write(6);
    EXPECT_THROW(out.write(7), IOException);
    EXPECT_EQ(second[0], 5);
    EXPECT_EQ(second[1], 6);

    // An owning stream gives its own array up and never frees the caller's.
    ByteArrayOutputStream owning;
    EXPECT_TRUE(owning.setByteArray(first, 4));
    owning.write(3);
    EXPECT_EQ(first[0], 3);
}

// With no array, a write that fits is dropped without counting towards the size, but the length
// limit still holds, so 5 bytes against 4 throw.
TEST(ByteArrayOutputStream, NullCallerArrayIgnoresWritesThatFit)
{
    ByteArrayOutputStream out(nullptr, 4);
    out.write(1);
    EXPECT_EQ(out.size(), 0);
    const unsigned char bytes[5] = {};
    EXPECT_THROW(out.write(bytes, 0, 5), IOException);
}

} // namespace
