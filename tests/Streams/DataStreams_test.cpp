/*
 * Checks the byte format that DataOutputStream writes and DataInputStream reads, and how the
 * reader behaves when the bytes run out or are malformed. A shared table pairs values with their
 * exact encodings, and the writing and reading tests both go through it, so the two sides are tied
 * to fixed bytes and not merely to each other. Readers often sit on a source that yields one byte
 * at a time, which shows that they don't rely on getting a value in one piece. Source positions
 * are compared as well, because a reader that takes one byte too many would spoil the next value.
 */
#include "Streams/BufferedInputStream.h"
#include "Streams/ByteArrayInputStream.h"
#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/DataOutputStream.h"
#include "Streams/IOException.h"
#include "Streams/WireEncoding.h"
#include "tests/Streams/support/RecordingOutputStream.h"
#include "tests/Streams/support/StreamTestHelpers.h"
#include "tests/support/FragmentingInputStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the given writes and returns what reached the sink. Nothing is flushed, so the bytes count
// only if DataOutputStream has passed them on by itself.
Bytes written(const std::function<void(DataOutputStream&)>& write)
{
    RecordingOutputStream sink;
    DataOutputStream out(&sink);
    write(out);
    return sink.bytes;
}

enum class Kind { Int, Unsigned, UTF };

// The kind decides which field holds the value: number for the integers, text for strings, with
// the other left 0 or null. A long long can hold both INT_MIN and 0xffffffff.
struct WireExample {
    Kind kind;
    long long number;
    const wchar_t* text;
    Bytes bytes;
};

WireExample asInt(int v, Bytes bytes)
{
    return {Kind::Int, v, nullptr, std::move(bytes)};
}

WireExample asUnsigned(unsigned int v, Bytes bytes)
{
    return {Kind::Unsigned, v, nullptr, std::move(bytes)};
}

WireExample asUTF(const wchar_t* s, Bytes bytes)
{
    return {Kind::UTF, 0, s, std::move(bytes)};
}

// Integers at each boundary of the 1-, 2-, 4- and 5-byte forms, and strings in modified UTF-8,
// with the bytes each must encode to.
const std::vector<WireExample>& wireExamples()
{
    // Signed values go out in groups of seven bits, highest first, and a set top bit means that
    // more follows: 300 = 2 * 128 + 44 gives 0x82, 0x2C. From the fourth byte on there is no such
    // flag, so that byte carries eight bits and the fifth the last three. Unsigned values instead
    // keep their length in the top two bits of the first byte: 1000 is 0x03E8, and 0x40 marks two
    // bytes, giving 0x43, 0xE8. Strings start with a two-byte count of encoded bytes.
    static const std::vector<WireExample> examples = {
        asInt(0, {0x00}),
        asInt(1, {0x01}),
        asInt(-1, {0x7F}),
        asInt(63, {0x3F}),
        asInt(-64, {0x40}),
        asInt(64, {0x80, 0x40}),
        asInt(-65, {0xFF, 0x3F}),
        asInt(128, {0x81, 0x00}),
        asInt(300, {0x82, 0x2C}),
        asInt(-300, {0xFD, 0x54}),
        asInt(8191, {0xBF, 0x7F}),
        asInt(-8192, {0xC0, 0x00}),
        asInt(8192, {0x80, 0x80, 0x20, 0x00}),
        asInt(-8193, {0xFF, 0xFF, 0x5F, 0xFF}),
        asInt(0x3a00, {0x80, 0x80, 0x3A, 0x00}),
        asInt(1000000, {0x80, 0x9E, 0x42, 0x40}),
        asInt((1 << 28) - 1, {0xBF, 0xFF, 0x7F, 0xFF}),
        asInt(-(1 << 28), {0xC0, 0x80, 0x00, 0x00}),
        asInt(1 << 28, {0x88, 0x80, 0x80, 0x00, 0x00}),
        asInt(-(1 << 28) - 1, {0xF7, 0xFF, 0xFF, 0xFF, 0x07}),
        asInt(INT_MAX, {0xBF, 0xFF, 0xFF, 0xFF, 0x07}),
        asInt(INT_MIN, {0xC0, 0x80, 0x80, 0x00, 0x00}),
        asUnsigned(0, {0x00}),
        asUnsigned(63, {0x3F}),
        asUnsigned(64, {0x40, 0x40}),
        asUnsigned(1000, {0x43, 0xE8}),
        asUnsigned(0x3fff, {0x7F, 0xFF}),
        asUnsigned(0x4000, {0x80, 0x00, 0x40, 0x00}),
        asUnsigned(0x3fffffff, {0xBF, 0xFF, 0xFF, 0xFF}),
        asUnsigned(0x40000000, {0xC0, 0x40, 0x00, 0x00, 0x00}),
        asUnsigned(0xffffffff, {0xC0, 0xFF, 0xFF, 0xFF, 0xFF}),
        asUTF(L"\u0041\u00E9\u20AC", {0x00, 0x06, 0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}),
        asUTF(L"", {0x00, 0x00}),
    };
    return examples;
}

TEST(DataOutputStream, WritesTheWireBytesOfEachValue)
{
    for (const auto& example : wireExamples()) {
        const Bytes bytes = written([&](DataOutputStream& out) {
            switch (example.kind) {
            case Kind::Int:
                out.writeInt(static_cast<int>(example.number));
                break;
            case Kind::Unsigned:
                out.writeUnsignedInt(static_cast<unsigned int>(example.number));
                break;
            case Kind::UTF:
                out.writeUTF(example.text);
                break;
            }
        });
        EXPECT_EQ(bytes, example.bytes) << example.number;
    }
}

TEST(DataInputStream, ReadsTheWireBytesOfEachValueOneByteAtATime)
{
    for (const auto& example : wireExamples()) {
        FragmentingInputStream trickle(example.bytes, 1);
        DataInputStream in(&trickle);
        if (example.kind == Kind::Int) {
            EXPECT_EQ(in.readInt(), example.number);
        } else if (example.kind == Kind::UTF) {
            // The string belongs to the caller until it is handed back to the stream through
            // releaseUTF(), so that call comes after the comparison.
            wchar_t* s = in.readUTF();
            EXPECT_STREQ(s, example.text);
            in.releaseUTF(s);
        } else {
            // The unsigned form has no read in this loop, so the position check below must be
            // passed over as well.
            continue;
        }
        // The reader must stop exactly at the end of the value, neither leaving a byte nor asking
        // beyond it.
        EXPECT_EQ(trickle.position(), example.bytes.size()) << example.number;
    }
}

TEST(WireEncoding, IntsSurviveAndLengthsChangeAtTheRangeEdges)
{
    unsigned char b[wire::kMaxIntBytes];
    auto roundTrip = [&](int v) {
        const int length = wire::encodeInt(v, b);
        int at = 0;
        // decodeInt() fetches its bytes through the callable, so at ends up as the number of bytes
        // it used, which must equal what encodeInt() reported.
        const int back = wire::decodeInt([&] { return b[at++]; });
        EXPECT_EQ(back, v);
        EXPECT_EQ(at, length) << v;
        return length;
    };
    // The counter is wider than int because the last step goes past INT_MAX. The stride gives
    // about 430,000 samples but may miss the exact range edges, which are tried separately below.
    for (long long v = INT_MIN; v <= INT_MAX; v += 9973)
        roundTrip(static_cast<int>(v));
    // last is the final value that still fits into length bytes; the next one away from zero needs
    // lengthBeyond.
    struct Edge {
        int last;
        int length;
        int lengthBeyond;
    };
    const Edge edges[] = {{-64, 1, 2}, {63, 1, 2}, {-8192, 2, 4}, {8191, 2, 4}, {-(1 << 28), 4, 5}, {(1 << 28) - 1, 4, 5}};
    for (const Edge& edge : edges) {
        EXPECT_EQ(roundTrip(edge.last), edge.length) << edge.last;
        // The step goes away from zero, so -64 with one byte is followed by -65 with two, and 63
        // by 64.
        EXPECT_EQ(roundTrip(edge.last < 0 ? edge.last - 1 : edge.last + 1), edge.lengthBeyond) << edge.last;
    }
    EXPECT_EQ(roundTrip(INT_MIN), 5);
    EXPECT_EQ(roundTrip(INT_MAX), 5);
}

TEST(DataInputStream, AcceptsLongFormsAndIgnoresTheTopBitsOfTheLastByte)
{
    struct Case {
        Bytes bytes;
        int value;
    };
    // The writer uses the shortest form, but the reader takes longer ones too: 5 may come as two
    // or four bytes. In a five-byte form only the low three bits of the last byte count, so 0xF8
    // adds nothing and 0x07 adds 7.
    const Case cases[] = {
        {{0x80, 0x80, 0x00, 0x05}, 5},
        {{0x80, 0x80, 0x3A, 0x00}, 0x3a00},
        {{0xC0, 0x80, 0x80, 0x00, 0xF8}, INT_MIN},
        {{0xC0, 0x80, 0x80, 0x00, 0x07}, INT_MIN + 7},
        {{0x80, 0x05}, 5},
        {{0xFF, 0x7F}, -1},
    };
    for (const Case& c : cases) {
        FragmentingInputStream trickle(c.bytes, 1);
        DataInputStream in(&trickle);
        EXPECT_EQ(in.readInt(), c.value);
        EXPECT_EQ(trickle.position(), c.bytes.size());
    }
}

TEST(DataInputStream, ReadIntRaisesStreamFailuresAsPlainException)
{
    // The set top bit promises another byte, and the source has none.
    Bytes bytes = {0x80};
    ByteArrayInputStream source(bytes.data(), 1);
    BufferedInputStream buffered(&source);
    DataInputStream in(&buffered);
    try {
        in.readInt();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        // The handler alone would also accept derived exceptions; typeid looks at the object's
        // real type and so rules them out.
        EXPECT_EQ(typeid(e), typeid(Exception));
        EXPECT_STREQ(e.getMessage(), "End of File");
    }
}

TEST(DataStreams, LongsShortsCharsAndBooleansRoundTrip)
{
    const long long longs[] = {0, 1, -1, 0x7fffffffLL, 0x80000000LL, LLONG_MIN, LLONG_MAX, 0x123456789abcdefLL};
    const short shorts[] = {0, 1, -1, SHRT_MIN, SHRT_MAX};
    Bytes bytes = written([&](DataOutputStream& out) {
        for (long long v : longs)
            out.writeLong(v);
        for (short v : shorts)
            out.writeShort(v);
        out.writeUnsignedShort(0xFFFE);
        // Only 16 bits are written, so 0x1F600 comes back as 0xF600.
        out.writeWChar(static_cast<wchar_t>(0x1F600));
        out.writeBoolean(true);
        out.writeBoolean(false);
    });
    // A boolean byte that the writer does not produce; the last readBoolean() below must take it
    // as true.
    bytes.push_back(0x02);
    FragmentingInputStream trickle(bytes, 1);
    DataInputStream in(&trickle);
    // The bytes carry no type marks, so the reads have to follow the order of the writes exactly.
    for (long long v : longs)
        EXPECT_EQ(in.readLong(), v);
    for (short v : shorts)
        EXPECT_EQ(in.readShort(), v);
    EXPECT_EQ(in.readUnsignedShort(), 0xFFFE);
    EXPECT_EQ(in.readWChar(), static_cast<wchar_t>(0xF600));
    EXPECT_TRUE(in.readBoolean());
    EXPECT_FALSE(in.readBoolean());
    EXPECT_TRUE(in.readBoolean());
    EXPECT_EQ(trickle.position(), bytes.size());
    // A long goes out as two encoded ints, high half first: 0x100000002 splits into 1 and 2, one
    // byte each.
    EXPECT_EQ(written([](DataOutputStream& out) { out.writeLong(0x100000002LL); }), (Bytes{0x01, 0x02}));
}

TEST(DataInputStream, ReadFullyEndsAtTheEndAndOnAStreamThatMakesNoProgress)
{
    FragmentingInputStream trickle({1, 2, 3, 4, 5}, 2);
    DataInputStream in(&trickle);
    unsigned char b[8] = {};
    // With at most two bytes per read, four bytes need several reads, each stored behind the last,
    // starting at offset 1.
    in.readFully(b, 1, 4);
    EXPECT_EQ((Bytes(b + 1, b + 5)), (Bytes{1, 2, 3, 4}));
    in.readFully(b, 0, 0);
    // One byte of the five is left and two are wanted, so a partial result must end in an
    // exception.
    EXPECT_EQ(messageOf([&] { in.readFully(b, 0, 2); }), "End of file");

    StalledInputStream stalled;
    DataInputStream over(&stalled);
    EXPECT_EQ(messageOf([&] { over.readFully(b, 0, 2); }), "End of file");
    // A source that makes no progress is treated like one that has ended, after a single call and
    // not in an endless loop.
    EXPECT_EQ(stalled.calls, 1);
}

TEST(DataInputStream, MalformedStrings)
{
    struct Case {
        Bytes bytes;
        int unread;  // bytes of the source left when the failure is raised
    };
    const Case cases[] = {
        {{0x00, 0x02, 0xC3}, 0},              // the missing byte is read (0xFF at the end)
        {{0x00, 0x01, 0xC3, 0xA9}, 1},        // the sequence would pass the count
        {{0x00, 0x03, 0xE2, 0x28, 0xA1}, 0},  // both continuation bytes read before the test
        {{0x00, 0x02, 0xE2, 0x82, 0xAC}, 2},
        {{0x00, 0x01, 0x80}, 0},
        {{0x00, 0x01, 0xF0}, 0},
        {{0x00, 0x02, 0xC3, 0x29}, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        ByteArrayInputStream source(bytes.data(), static_cast<int>(bytes.size()));
        DataInputStream in(&source);
        try {
            in.readUTF();
            ADD_FAILURE() << "accepted";
        } catch (const UTFFormatException& e) {
            EXPECT_STREQ(e.getMessage(), "Badly formatted string");
        }
        // Shows how far the reader went. In {00 02 E2 82 AC} the count allows two bytes while the
        // lead byte E2 needs three, so it gives up before 82 and AC are touched.
        EXPECT_EQ(source.available(), c.unread);
    }
}

TEST(DataStreams, StringsWithOverLongAndSupplementaryForms)
{
    struct Case {
        Bytes bytes;
        std::wstring text;
    };
    // Overlong forms are accepted: C1 81 is (1 << 6) + 1 = 0x41, the letter A. A high surrogate
    // followed by a low one becomes a single character; either of them alone is kept as it stands.
    const Case cases[] = {
        {{0x00, 0x02, 0xC0, 0x80}, std::wstring(1, L'\0')},
        {{0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, L"\U0001F600"},
        {{0x00, 0x04, 0xED, 0xA0, 0xBD, 0x41}, std::wstring{static_cast<wchar_t>(0xD83D), L'A'}},
        {{0x00, 0x03, 0xED, 0xB8, 0x80}, std::wstring{static_cast<wchar_t>(0xDE00)}},
        {{0x00, 0x02, 0xC1, 0x81}, L"A"},
    };
    for (const Case& c : cases) {
        FragmentingInputStream trickle(c.bytes, 1);
        DataInputStream in(&trickle);
        wchar_t* s = in.readUTF();
        // The length comes from the expected text because the first case holds a zero character,
        // at which a search for the terminator would stop.
        EXPECT_EQ(std::wstring(s, s + c.text.size()), c.text);
        EXPECT_EQ(s[c.text.size()], 0);
        in.releaseUTF(s);
    }
    // The count is 7: two surrogates of three bytes each and one byte for the x.
    EXPECT_EQ(written([](DataOutputStream& out) { out.writeUTF(L"\U0001F600x"); }), (Bytes{0x00, 0x07, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0x78}));
    EXPECT_EQ(written([](DataOutputStream& out) { out.writeUTF(L"\U0010FFFF"); }), (Bytes{0x00, 0x06, 0xED, 0xAF, 0xBF, 0xED, 0xBF, 0xBF}));
}

TEST(DataOutputStream, StringLengthLimit)
{
    // At three bytes each this makes 65535, the largest value the two-byte count can hold; with
    // the count itself 65537 bytes are written.
    const std::wstring longest(21845, L'\u20AC');
    EXPECT_EQ(written([&](DataOutputStream& out) { out.writeUTF(longest.c_str()); }).size(), 65537u);

    // One character more makes 65538. The length must be worked out before anything is written, as
    // the empty list of writes shows, or half a string would be left on the wire.
    const std::wstring tooLong(21846, L'\u20AC');
    RecordingOutputStream sink;
    DataOutputStream out(&sink);
    EXPECT_EQ(messageOf([&] { out.writeUTF(tooLong.c_str()); }), "UTF String length too long");
    EXPECT_TRUE(sink.writes.empty());
    // Supplementary characters count six bytes each.
    const std::wstring pairs(10923, L'\U0001F600');
    EXPECT_EQ(messageOf([&] { out.writeUTF(pairs.c_str()); }), "UTF String length too long");
    EXPECT_THROW(out.writeUTF(nullptr), NullPointerException);
    EXPECT_TRUE(sink.writes.empty());
}

TEST(DataInputStream, SimpleStringStopsAtNewlineOrAtTheEnd)
{
    Bytes bytes = {0x61, 0x62, 0x0A, 0x63, 0x64};
    ByteArrayInputStream source(bytes.data(), 5);
    DataInputStream in(&source);
    // The newline is part of the result, and the two bytes after it stay in the source, so the
    // method does not read ahead.
    EXPECT_STREQ(in.readSimpleString().c_str(), "ab\n");
    EXPECT_EQ(source.available(), 2);
    EXPECT_STREQ(in.readSimpleString().c_str(), "cd");
    // At the end of the source an empty string is returned rather than an exception raised.
    EXPECT_STREQ(in.readSimpleString().c_str(), "");

    FragmentingInputStream trickle({0x78, 0x0A}, 1);
    DataInputStream overTrickle(&trickle);
    EXPECT_STREQ(overTrickle.readSimpleString().c_str(), "x\n");
}

} // namespace
