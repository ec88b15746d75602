/*
 * Fixes the byte format of messages and the answers of the streams at their edges. Values written
 * to CS_OutputStream are copied out with toByteArray and read back through CS_InputStream. The
 * bytes carry no type marks, so reads must follow the order and types of the writes. Type, method
 * id and object id are kept beside the data, and reset returns the message to its empty, untagged
 * state.
 */
#include "Streams/IOException.h"
#include "cs/runtime/CS_InputStream.h"
#include "cs/runtime/CS_OutputStream.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(CS_OutputStream const& out)
{
    // The vector takes its size from the stream, so the copy must report exactly that many bytes.
    std::vector<unsigned char> bytes(static_cast<size_t>(out.getSize()));
    EXPECT_EQ(out.toByteArray(bytes.data(), static_cast<int>(bytes.size())), out.getSize());
    return bytes;
}

}  // namespace

TEST(CS_Stream, NewMessagesAreUntaggedAndEmpty)
{
    CS_OutputStream out;
    EXPECT_EQ(out.getSize(), 0);
    EXPECT_EQ(out.getMethodId(), 0xFFFFFFFFu);
    EXPECT_EQ(out.getObjectId(), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<unsigned int>(out.getMessageType()), 0xFFFFFFFFu);
    EXPECT_FALSE(out.isSync());
    out.writeInt(5);
    // A small int such as 5 takes a single byte, not four.
    EXPECT_EQ(out.getSize(), 1);

    struct Case {
        unsigned int type;
        bool sync;
    };
    // Type 1 alone counts as sync; the unset value 0xFFFFFFFF must not.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{0xFFFFFFFFu, false}}) {
        out.setMessageType(static_cast<CS_Stream::Type>(c.type));
        EXPECT_EQ(out.isSync(), c.sync) << c.type;
    }
    out.setMethodId(7);
    out.setObjectId(-2);
    EXPECT_EQ(out.getMethodId(), 7u);
    // Ids are given back unsigned, so -2 returns as 0xFFFFFFFE, and an object id of -1 could not
    // be told from an unset one.
    EXPECT_EQ(out.getObjectId(), 0xFFFFFFFEu);
    out.reset();
    EXPECT_EQ(out.getSize(), 0);
    EXPECT_EQ(out.getMethodId(), 0xFFFFFFFFu);
    EXPECT_EQ(out.getObjectId(), 0xFFFFFFFFu);
    EXPECT_FALSE(out.isSync());
}

TEST(CS_Stream, TypedValuesInTheWireEncodingRoundTrip)
{
    CS_OutputStream out;
    out.writeBoolean(true);
    out.writeShort(-2);
    out.writeUnsignedShort(0xABCD);
    out.writeChar(L'\x20AC');
    out.writeInt(5);
    out.writeLong(0x0000000100000002LL);
    out.writeUTF(L"A");
    unsigned char const raw[] = {9, 8};
    out.write(raw, 2);
    out.write(7);
    // Shorts and chars take two bytes, high byte first: -2 is FF FE. The int 5 is one byte, and
    // the long is just 01 02, its halves 1 and 2 each in the short int form. The string "A" is its
    // length 00 01, then 41.
    std::vector<unsigned char> const expected = {0x01, 0xFF, 0xFE, 0xAB, 0xCD, 0x20, 0xAC, 0x05,
                                                 0x01, 0x02, 0x00, 0x01, 0x41, 9,    8,    7};
    std::vector<unsigned char> bytes = bytesOf(out);
    EXPECT_EQ(bytes, expected);

    unsigned char part[3];
    // A limit below the message size copies only the leading bytes, here 01 FF FE, and returns
    // that number; a limit of 0 copies nothing.
    EXPECT_EQ(out.toByteArray(part, 3), 3);
    EXPECT_EQ(part[2], 0xFE);
    EXPECT_EQ(out.toByteArray(part, 0), 0);

    CS_InputStream in(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(in.readBoolean());
    EXPECT_EQ(in.readShort(), -2);
    EXPECT_EQ(in.readUnsignedShort(), 0xABCD);
    EXPECT_EQ(in.readChar(), L'\x20AC');
    EXPECT_EQ(in.readInt(), 5);
    EXPECT_EQ(in.readLong(), 0x0000000100000002LL);
    wchar_t* text = in.readUTF();
    EXPECT_STREQ(text, L"A");
    in.releaseUTF(text);
    unsigned char two[2];
    in.readFully(two, 0, 2);
    EXPECT_EQ(two[1], 8);
    EXPECT_EQ(in.read(), 7);
    // Once a message with data is used up, a read gives -1. A message that had no data from the
    // start gives 0 instead, as the next test shows.
    EXPECT_EQ(in.read(two, 2), -1);
}

TEST(CS_Stream, AMessageWithoutDataReadsNothingAndRefusesTypedReads)
{
    unsigned char byte = 0x55;
    // A null pointer with a length and a valid pointer with length 0 must behave alike.
    std::unique_ptr<CS_InputStream> const empties[] = {std::make_unique<CS_InputStream>(nullptr, 10),
                                                        std::make_unique<CS_InputStream>(&byte, 0)};
    for (auto const& in : empties) {
        EXPECT_EQ(in->read(), 0);
        unsigned char buffer[4] = {1, 2, 3, 4};
        EXPECT_EQ(in->read(buffer, 4), 0);
        // On a message without data readFully neither throws nor touches the buffer, so the 1
        // stays. Typed reads have no value to give back and throw instead.
        in->readFully(buffer, 0, 4);
        EXPECT_EQ(buffer[0], 1);
        std::function<void()> const typed[] = {
            [&] { in->readBoolean(); }, [&] { in->readShort(); }, [&] { in->readUnsignedShort(); },
            [&] { in->readChar(); },    [&] { in->readInt(); },   [&] { in->readLong(); },
            [&] { in->releaseUTF(in->readUTF()); },
        };
        for (auto const& read : typed) {
            // The message text is checked as well as the type, so the exception is caught by hand.
            // In the string case readUTF throws before releaseUTF is called.
            try {
                read();
                ADD_FAILURE() << "read without data";
            } catch (IOException const& e) {
                EXPECT_STREQ(e.getMessage(), "End of file");
            }
        }
        // Releasing a null string is allowed and does nothing that the test could notice.
        in->releaseUTF(nullptr);
    }
}
