/*
 * Drives the file component from the host's side: a peer writes a request's id and fields onto an
 * in-memory channel, the component works on drives lent from a sandbox, and the reply is read back
 * field by field. Many tests then look at the sandbox's files as well, since a correct reply alone
 * does not prove the effect on disk. The parameterized tests repeat with small reads to split
 * fields; the others set up their own drives for special files, huge reads, server versions,
 * threads, class lifetime, notifications and log entries. Expected error codes are mostly looked
 * up in the mingw-w64 header at run time, so those tests need it installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Components/File/FileIOClient.h"
#include "Components/File/FindFileData.h"
#include "Components/File/LinuxFileIOClient.h"
#include "Components/File/RDFileRecords.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InstantiatorOf.h"
#include "tests/Components_File/support/FileHostPeer.h"
#include "tests/Components_File/support/LentDrives.h"
#include "tests/support/HeldUntilShutdown.h"
#include "tests/support/HostMadeComponents.h"
#include "tests/support/SituationRecorder.h"

namespace {

// Windows error codes as mingw-w64's winerror.h defines them.
unsigned int winerror(std::string const& name)
{
    // The header is parsed once, at the first lookup, and the table is shared by later ones. If
    // the header cannot be opened the table stays empty and each lookup fails its test.
    static std::map<std::string, unsigned int> const codes = [] {
        std::map<std::string, unsigned int> table;
        std::ifstream header("/usr/share/mingw-w64/include/winerror.h");
        // Takes plain decimal codes: "#define ERROR_FILE_NOT_FOUND __MSABI_LONG(2)" gives the name
        // in group 1 and "2" in group 2. Lines of another shape are skipped.
        std::regex define(R"(#define (ERROR_\w+) __MSABI_LONG\((\d+)\))");
        for (std::string line; std::getline(header, line);) {
            std::smatch match;
            if (std::regex_search(line, match, define))
                table.emplace(match[1], static_cast<unsigned int>(std::stoul(match[2])));
        }
        return table;
    }();
    auto found = codes.find(name);
    // An unknown name is reported here and yields 0, so a misspelt name cannot pass unnoticed as a
    // code.
    EXPECT_NE(found, codes.end()) << name;
    return found != codes.end() ? found->second : 0;
}

std::vector<unsigned char> pattern(size_t n, unsigned int seed)
{
    std::vector<unsigned char> bytes(n);
    // The product alone repeats every 256 bytes; the shifted index makes 512-byte blocks differ.
    // With seed 1, byte 0 is 1, but byte 512 is (67072 + 1) ^ 1, whose low byte is 0. A block that
    // lands at a neighbour's offset therefore shows in a comparison.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>((i * 131 + seed) ^ (i >> 9));
    return bytes;
}

constexpr unsigned int R = 0x01, RW = 0x03, ShareAll = 0x07;
// These are the request's own numbers, not those of the Windows API, where OPEN_ALWAYS is 4. Here
// a plain 4, as many tests pass it, opens an existing file.
constexpr unsigned int CreateAlways = 2, OpenAlways = 8;

// The file component over a sandbox's drives; its channels hand out the parameter's number of
// bytes per read.
class FileIOClientTest : public ::testing::TestWithParam<int> {
protected:
    FileIOClientTest() : peer(lent.drives, GetParam()) {}

    // Sends the request and reads the reply with read, which must take every field.
    void expectReply(int id, FileHostPeer::Writer const& write, std::function<void(CS_Channel&)> const& read)
    {
        // Two failures are told apart: a reply that never came, and one with more bytes than read
        // took. Without the check for leftovers an extra field at the end would go unnoticed.
        bool answered = peer.ask(id, write, [&](CS_Channel& in) {
            read(in);
            EXPECT_EQ(in.available(), 0) << "request " << id << " left bytes unread";
        });
        EXPECT_TRUE(answered) << "request " << id;
    }

    // The drives must be declared before the peer, which is built from them and is destroyed
    // first.
    LentDrives lent;
    FileHostPeer peer;
};

// One byte per read splits each field at each byte, 3 cuts 4-byte and 8-byte fields unevenly, and
// 4096 lets short requests arrive in one go.
INSTANTIATE_TEST_SUITE_P(Chunks, FileIOClientTest, ::testing::Values(1, 3, 4096));

auto path(std::wstring const& text)
{
    // The text is captured by value, so the writer stays usable after the argument is gone.
    return [text](CS_Channel& out) { writeText(out, text); };
}

void expectStatus(CS_Channel& in, bool ok, unsigned int error = 0)
{
    // A status is one byte, followed by an error code only on failure. On success nothing more is
    // read, so a code sent after a 1 is caught by expectReply as bytes left over.
    EXPECT_EQ(in.read(), ok ? 1 : 0);
    if (!ok) {
        EXPECT_EQ(static_cast<unsigned int>(in.readInt()), error);
    }
}

TEST_P(FileIOClientTest, VolumeRepliesCarryTheirFieldsInOrder)
{
    // 15: the type alone, -1 for an unmapped drive.
    expectReply(15, path(L"Q:\\x"), [](CS_Channel& in) { EXPECT_EQ(in.readInt(), -1); });
    expectReply(15, path(L"E:\\"), [](CS_Channel& in) { EXPECT_EQ(in.readInt(), 3); });
    expectReply(17, nullptr, [](CS_Channel& in) {
        // Bit 0 stands for A:, so 0x1C (binary 11100) means the drives C:, D: and E:.
        EXPECT_EQ(in.readInt(), 0x1C);
        expectStatus(in, true);
    });
    // 19 and 23 with the host's buffer size, bounded to 1..2048: a name that does not fit fails.
    struct NameCase {
        int id;
        int size;
        wchar_t const* name;
        bool ok;
    };
    // "Client Home" has 11 characters and still fails at size 12, while "NTFS" fits there. A size
    // of 1 << 30 is cut to 2048 and succeeds; -5 and 0 are raised to 1 and fail. A failing reply
    // still starts with a name, which is empty.
    NameCase const names[] = {
        {19, 64, L"Client Home", true}, {19, 12, L"", false}, {19, 1 << 30, L"Client Home", true},
        {19, -5, L"", false},           {23, 12, L"NTFS", true}, {23, 0, L"", false},
    };
    for (NameCase const& c : names) {
        expectReply(
            c.id,
            [&](CS_Channel& out) {
                writeText(out, L"C:\\");
                out.writeInt(c.size);
            },
            [&](CS_Channel& in) {
                EXPECT_EQ(readText(in), c.name) << c.id << " " << c.size;
                EXPECT_EQ(in.read(), c.ok ? 1 : 0);
                // The code is taken off the channel without being pinned to a value; left there,
                // it would count as unread bytes.
                if (!c.ok)
                    in.readInt();
            });
    }
    expectReply(20, path(L"C:\\"), [](CS_Channel& in) {
        EXPECT_EQ(in.readInt(), 873545539);
        expectStatus(in, true);
    });
    expectReply(21, path(L"C:\\"), [](CS_Channel& in) {
        EXPECT_EQ(in.readInt(), 256);
        expectStatus(in, true);
    });
    // An unmapped drive is no error for this request: it answers 0 with success, unlike request 14
    // below, which fails for the same drive.
    expectReply(22, path(L"Q:\\"), [](CS_Channel& in) {
        EXPECT_EQ(in.readInt(), 0);
        expectStatus(in, true);
    });
    // Four ints come before the status. The last two are read just to reach it, as their values
    // depend on the disk that holds the sandbox.
    expectReply(13, path(L"C:\\"), [](CS_Channel& in) {
        EXPECT_EQ(in.readInt(), 1);
        EXPECT_GT(in.readInt(), 0);
        in.readInt();
        in.readInt();
        expectStatus(in, true);
    });
    expectReply(14, path(L"Q:\\"), [](CS_Channel& in) {
        // The three numbers are sent even when the request fails, so they have to be read before
        // the status.
        for (int i = 0; i < 3; ++i)
            in.readLong();
        expectStatus(in, false, winerror("ERROR_INVALID_DRIVE"));
    });
    // 44: the mask, then one record per drive from C: on.
    expectReply(44, nullptr, [&](CS_Channel& in) {
        EXPECT_EQ(in.read(), 1);
        EXPECT_EQ(in.readInt(), 0x1C);
        // The three bits of the mask give three records, in the order C:, D:, E:. The third drive
        // is the one of type 3, the same type that request 15 gave for E: above. The int after the
        // label is read but not checked.
        for (std::wstring label : {L"Client Home", L"Client Root", L"Vol"}) {
            EXPECT_EQ(in.readInt(), label == L"Vol" ? 3 : 1);
            EXPECT_EQ(readText(in), label);
            in.readInt();
            EXPECT_EQ(in.readInt(), 256);
            EXPECT_EQ(in.readInt(), 19);
            EXPECT_EQ(readText(in), L"NTFS");
        }
    });
}

TEST_P(FileIOClientTest, PathRepliesCarryTheirFieldsInOrder)
{
    // The requests from here on build on each other: a.txt is copied to dir\b.txt, which is
    // renamed to c.txt, changed, listed and deleted, so that dir is empty when request 24 removes
    // it. Moving or dropping a step breaks the later ones.
    lent.box.writeFile("home/a.txt", "12345");
    expectReply(16, path(L"C:\\a.txt"), [](CS_Channel& in) {
        RDFILE_ATTRIBUTE_DATA attributes;
        Channel_ReadRDFileAttrib(in, attributes);
        EXPECT_EQ(attributes.size, 5);
        expectStatus(in, true);
    });
    // A path that climbs above the drive's root is refused. The attribute record still precedes
    // the status, so a reader must take it on failure too.
    expectReply(16, path(L"C:\\..\\x"), [](CS_Channel& in) {
        RDFILE_ATTRIBUTE_DATA attributes;
        Channel_ReadRDFileAttrib(in, attributes);
        expectStatus(in, false, winerror("ERROR_BAD_PATHNAME"));
    });
    expectReply(11, path(L"C:\\a.txt"), [](CS_Channel& in) {
        in.readInt();
        in.readInt();
        expectStatus(in, true);
    });
    expectReply(7, path(L"C:\\dir"), [](CS_Channel& in) { expectStatus(in, true); });
    expectReply(7, path(L"C:\\dir"), [](CS_Channel& in) { expectStatus(in, false, winerror("ERROR_ALREADY_EXISTS")); });
    expectReply(
        8,
        [](CS_Channel& out) {
            writeText(out, L"C:\\a.txt");
            writeText(out, L"C:\\dir\\b.txt");
            out.writeBoolean(true);
        },
        [](CS_Channel& in) { expectStatus(in, true); });
    expectReply(
        30,
        [](CS_Channel& out) {
            writeText(out, L"C:\\dir\\b.txt");
            writeText(out, L"C:\\dir\\c.txt");
            out.writeInt(0);
        },
        [](CS_Channel& in) { expectStatus(in, true); });
    expectReply(
        28,
        [](CS_Channel& out) {
            writeText(out, L"C:\\dir\\c.txt");
            out.writeInt(0x01);
        },
        [](CS_Channel& in) { expectStatus(in, true); });
    expectReply(
        45,
        [](CS_Channel& out) {
            writeText(out, L"C:\\dir\\c.txt");
            Channel_WriteLong(out, 0);
            // The three booleans tell which times follow. Only the third is true, so a single time
            // is written after them, and it ends up as the file's modification time.
            out.writeBoolean(false);
            out.writeBoolean(false);
            out.writeBoolean(true);
            // The third field is the day of the week, as in the Windows SYSTEMTIME: 29 February
            // 2024 was a Thursday, hence 4 before the 29.
            Channel_WriteRDFileTime(out, RDFILETIME{2024, 2, 4, 29, 13, 5, 9, 0});
        },
        [](CS_Channel& in) { expectStatus(in, true); });
    struct stat status;
    ASSERT_EQ(stat(lent.box.at("home/dir/c.txt").c_str(), &status), 0);
    // The time is taken as UTC: 1709164800 is midnight of 29 February 2024, and 13:05:09 adds
    // 46800 + 300 + 9 seconds.
    EXPECT_EQ(status.st_mtime, 1709211909);
    // 43: entries, then the search handle; 53 the same without it.
    expectReply(
        43,
        [](CS_Channel& out) {
            writeText(out, L"C:\\dir\\*.txt");
            out.writeBoolean(false);
        },
        [](CS_Channel& in) {
            EXPECT_EQ(in.read(), 1);
            EXPECT_EQ(in.readInt(), 1);
            FindFileData entry;
            entry.Read(in);
            EXPECT_EQ(std::wstring(entry.longName()), L"c.txt");
            EXPECT_GE(in.readLong(), 345678);
        });
    // A search without a match is answered as a failure, with neither a count of 0 nor a search
    // handle.
    expectReply(
        43,
        [](CS_Channel& out) {
            writeText(out, L"C:\\dir\\*.none");
            out.writeBoolean(false);
        },
        [](CS_Channel& in) { expectStatus(in, false, winerror("ERROR_FILE_NOT_FOUND")); });
    expectReply(53, path(L"C:\\dir\\*"), [](CS_Channel& in) {
        EXPECT_EQ(in.read(), 1);
        int count = in.readInt();
        EXPECT_EQ(count, 3);  // ".", ".." and c.txt
        // The entries are read to empty the reply; their names and order are not checked.
        for (int i = 0; i < count; ++i) {
            FindFileData entry;
            entry.Read(in);
        }
    });
    expectReply(27, path(L"C:\\dir\\c.txt"), [](CS_Channel& in) { expectStatus(in, true); });
    expectReply(24, path(L"C:\\dir"), [](CS_Channel& in) { expectStatus(in, true); });
    // The folder itself is gone by now, yet the code is the one for a missing file, not the one
    // for a missing path.
    expectReply(27, path(L"C:\\dir\\c.txt"), [](CS_Channel& in) { expectStatus(in, false, winerror("ERROR_FILE_NOT_FOUND")); });
    // 9 always fails; 32 to 35 are not offered.
    expectReply(9, [](CS_Channel& out) { Channel_WriteLong(out, 5); }, [](CS_Channel& in) {
        EXPECT_EQ(in.read(), 0);
        in.readInt();
    });
    expectReply(
        32,
        [](CS_Channel& out) {
            writeText(out, L"C:\\");
            out.writeBoolean(true);
            out.writeInt(1);
        },
        [](CS_Channel& in) {
            EXPECT_EQ(in.read(), 0);
            in.readInt();
        });
}

TEST_P(FileIOClientTest, RequestsWithoutAHandlerReadAndAnswerNothing)
{
    // The list covers gaps between the served ids, a number above them and a negative one. 36 and
    // 54 are ids that the client itself sends as notifications; as requests to it they get no
    // answer.
    for (int id : {0, 10, 12, 18, 25, 26, 36, 37, 40, 41, 42, 46, 47, 48, 49, 54, 60, -3})
        EXPECT_TRUE(peer.send(id, [](CS_Channel& out) { out.writeInt(77); }).empty()) << id;
}

// A name whose bytes are not modified UTF-8 is read whole; the request is answered with the
// bad-path code and its operation never runs, neither on the name cut short nor on any other.
TEST_P(FileIOClientTest, NamesThatAreNotModifiedUtf8AreAnsweredWithTheBadPathCode)
{
    lent.box.writeFile("home/a.txt", "12345");
    struct BadName {
        char const* what;
        std::vector<unsigned char> bytes;
    };
    // The prefix is the complete name of the file just written. A name cut at its first bad byte
    // would thus name that file, and request 27 below would delete it; the last check of the test
    // would then fail.
    std::vector<unsigned char> const prefix = {'C', ':', '\\', 'a', '.', 't', 'x', 't'};
    auto after = [&](std::vector<unsigned char> tail) {
        std::vector<unsigned char> bytes = prefix;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // E2 82 begins a three-byte sequence and lacks its last byte. C3 needs a follower from 80 to
    // BF, but 'x' is 78. C0 is a lead byte in modified UTF-8, where C0 80 stands for a zero
    // character, so alone it is incomplete. FF starts no sequence at all.
    BadName const names[] = {
        {"a lone FF", after({0xFF})},
        {"a sequence cut at the end", after({0xE2, 0x82})},
        {"a lone C0", after({0xC0})},
        {"a lead byte without its follower", after({0xC3, 'x', 'y'})},
    };
    unsigned int const badPath = winerror("ERROR_BAD_PATHNAME");
    for (BadName const& name : names) {
        SCOPED_TRACE(name.what);
        auto rawName = [&](CS_Channel& out) {
            // The name is written by hand, as a two-byte length in bytes followed by the bytes,
            // because writeText takes text and could not produce these sequences.
            out.writeShort(static_cast<short>(name.bytes.size()));
            out.write(name.bytes.data(), static_cast<int>(name.bytes.size()));
        };
        expectReply(27, rawName, [&](CS_Channel& in) { expectStatus(in, false, badPath); });
        // The fields after the bad name are sent as usual. The component has to take them off the
        // channel although it will not open anything, or the next request would start in the
        // middle of this one.
        expectReply(
            1,
            [&](CS_Channel& out) {
                rawName(out);
                out.write(R);
                out.write(ShareAll);
                out.write(4);
                out.writeInt(0);
            },
            [&](CS_Channel& in) { expectStatus(in, false, badPath); });
        // Here the first name is good and the second is bad, so the copy must be refused after one
        // name was already read properly.
        expectReply(
            8,
            [&](CS_Channel& out) {
                writeText(out, L"C:\\a.txt");
                rawName(out);
                out.writeBoolean(false);
            },
            [&](CS_Channel& in) { expectStatus(in, false, badPath); });
        expectReply(53, rawName, [&](CS_Channel& in) { expectStatus(in, false, badPath); });
        // This reply has no status field to carry a code; a bad name gets the same -1 as an
        // unmapped drive.
        expectReply(15, rawName, [](CS_Channel& in) { EXPECT_EQ(in.readInt(), -1); });
        // The channel still reads the next request from its start.
        expectReply(16, path(L"C:\\a.txt"), [](CS_Channel& in) {
            RDFILE_ATTRIBUTE_DATA attributes;
            Channel_ReadRDFileAttrib(in, attributes);
            EXPECT_EQ(attributes.size, 5);
            expectStatus(in, true);
        });
    }
    EXPECT_EQ(lent.box.readFile("home/a.txt"), "12345");
}

TEST_P(FileIOClientTest, HandleRepliesCarryTheirFieldsInOrder)
{
    // The sandbox starts without this file, so OpenAlways creates it.
    std::optional<int64_t> handle = peer.open(L"C:\\f.bin", RW, ShareAll, OpenAlways);
    ASSERT_TRUE(handle);
    std::vector<unsigned char> data = pattern(5000, 1);
    EXPECT_EQ(peer.write(*handle, std::nullopt, data.data(), 5000), 5000);
    expectReply(29, [&](CS_Channel& out) { Channel_WriteLong(out, *handle); }, [](CS_Channel& in) {
        EXPECT_EQ(in.read(), 1);
        EXPECT_EQ(in.readLong(), 5000);
    });
    // Request 31 moves the position; its last field 0 counts the distance from the start. The
    // write left the position at 5000, and without this step the next read would find nothing.
    expectReply(
        31,
        [&](CS_Channel& out) {
            Channel_WriteLong(out, *handle);
            Channel_WriteLong(out, 0);
            out.writeInt(0);
        },
        [](CS_Channel& in) {
            EXPECT_EQ(in.read(), 1);
            EXPECT_EQ(in.readLong(), 0);
        });
    // A read of 5000 bytes at the current position: the count, then the bytes (sent uncopied).
    std::optional<std::vector<unsigned char>> back = peer.read(*handle, std::nullopt, 5000);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
    // A read of zero bytes is a success with empty data, which the peer keeps apart from a failed
    // read without a value.
    back = peer.read(*handle, std::nullopt, 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
    expectReply(5, [&](CS_Channel& out) { Channel_WriteLong(out, *handle); }, [](CS_Channel& in) {
        EXPECT_EQ(in.read(), 1);
        RDFILE_ATTRIBUTE_DATA attributes;
        Channel_ReadRDFileAttrib(in, attributes);
        EXPECT_EQ(attributes.size, 5000);
        EXPECT_EQ(static_cast<unsigned int>(in.readInt()), 0x33ffaa33u);
        EXPECT_EQ(in.readInt(), 1);
        EXPECT_GT(in.readLong(), 0);
    });
    struct LockCase {
        int id;
        unsigned int error;  // 0: success
    };
    // The order matters, since the cases share bytes 10 to 14 of one handle. The first lock
    // succeeds, the second meets it and gets 33 (lock violation), the unlock succeeds, and a
    // second unlock finds nothing and gets 158 (not locked).
    for (LockCase const& c : {LockCase{38, 0}, LockCase{38, 33}, LockCase{39, 0}, LockCase{39, 158}}) {
        expectReply(
            c.id,
            [&](CS_Channel& out) {
                Channel_WriteLong(out, *handle);
                Channel_WriteLong(out, 10);
                Channel_WriteLong(out, 5);
            },
            [&](CS_Channel& in) { expectStatus(in, c.error == 0, c.error); });
    }
    // A negative read count fails through the operation.
    unsigned int error = 0;
    EXPECT_FALSE(peer.read(*handle, 0, -1, &error));
    EXPECT_NE(error, 0u);
    // Request 6 cuts the file at the current position and carries no size. The size of 0 found on
    // reopening below shows that the position was 0 here, so a transfer added before this step
    // could change that result.
    expectReply(6, [&](CS_Channel& out) { Channel_WriteLong(out, *handle); }, [](CS_Channel& in) { expectStatus(in, true); });
    EXPECT_TRUE(peer.close(*handle));
    // The first close ends the handle's life in the client, so the same number is refused the
    // second time.
    EXPECT_FALSE(peer.close(*handle));
    // 50 answers the attributes before the handle.
    expectReply(
        50,
        [](CS_Channel& out) {
            writeText(out, L"C:\\f.bin");
            out.write(R);
            out.write(ShareAll);
            out.write(4);
            out.writeInt(0);
        },
        [&](CS_Channel& in) {
            EXPECT_EQ(in.read(), 1);
            RDFILE_ATTRIBUTE_DATA attributes;
            Channel_ReadRDFileAttrib(in, attributes);
            EXPECT_EQ(attributes.size, 0);  // truncated by the end of file set at 0
            handle = in.readLong();
        });
    EXPECT_TRUE(peer.close(*handle));
}

TEST_P(FileIOClientTest, LargeWritesAtOffsetsReadBackInOtherPieces)
{
    std::optional<int64_t> handle = peer.open(L"C:\\big", RW, ShareAll, OpenAlways);
    ASSERT_TRUE(handle);
    std::vector<unsigned char> data = pattern(4 * 65536, 7);
    for (int64_t at = 0; at < static_cast<int64_t>(data.size()); at += 65536)
        ASSERT_EQ(peer.write(*handle, at, data.data() + at, 65536), 65536);
    // The 262144 bytes were written in 4 pieces and come back in 16 and then in 8, so the borders
    // of the reads differ from those of the writes.
    for (int piece : {16384, 32768}) {
        std::vector<unsigned char> back;
        for (int64_t at = 0; at < static_cast<int64_t>(data.size()); at += piece) {
            std::optional<std::vector<unsigned char>> part = peer.read(*handle, at, piece);
            ASSERT_TRUE(part);
            back.insert(back.end(), part->begin(), part->end());
        }
        EXPECT_EQ(back, data) << piece;
    }
    EXPECT_EQ(lent.box.readFile("home/big").size(), data.size());
    peer.close(*handle);
}

TEST_P(FileIOClientTest, LyingAndNegativeWriteCountsFailOnTheChannel)
{
    std::optional<int64_t> handle = peer.open(L"C:\\lie", RW, ShareAll, OpenAlways);
    ASSERT_TRUE(handle);
    // A billion bytes announced, ten sent: the request ends with the data, nothing is answered
    // and no buffer of the announced size was made.
    for (int count : {1000000000, -1}) {
        // The fields are the handle, the offset, the count and then the bytes. Sending stops after
        // ten bytes, whatever the count said.
        std::vector<unsigned char> reply = peer.send(52, [&](CS_Channel& out) {
            Channel_WriteLong(out, *handle);
            Channel_WriteLong(out, 0);
            out.writeInt(count);
            for (int i = 0; i < 10; ++i)
                out.write(static_cast<unsigned char>(i));
        });
        EXPECT_TRUE(reply.empty()) << count;
    }
    // The file is still empty: the ten bytes that did arrive were not written as a partial result.
    EXPECT_EQ(lent.box.readFile("home/lie"), "");
}

// The component keeps one buffer for the bytes of reads and writes: each write must land with
// exactly its own bytes, whatever earlier requests left in it, and a count that lies within
// what the buffer already holds must fail on the channel all the same.
TEST_P(FileIOClientTest, WritesOfChangingSizesBetweenReadsLandExactly)
{
    std::optional<int64_t> handle = peer.open(L"C:\\mixed", RW, ShareAll, OpenAlways);
    ASSERT_TRUE(handle);
    // A model of what the file should hold, changed alongside each write and compared with the
    // file at the end.
    std::vector<unsigned char> expected;
    auto writeAt = [&](int64_t at, int n, unsigned int seed) {
        std::vector<unsigned char> data = pattern(static_cast<size_t>(n), seed);
        // A failed assertion leaves only this lambda, not the test, and the model then stays
        // without the write.
        ASSERT_EQ(peer.write(*handle, at, data.data(), n), n) << n;
        // The model grows only when a write ends beyond it: the write at 65536 takes it to 131072
        // bytes, while the 7 bytes at 10 replace what is there.
        if (expected.size() < static_cast<size_t>(at + n))
            expected.resize(static_cast<size_t>(at + n));
        std::copy(data.begin(), data.end(), expected.begin() + at);
    };
    writeAt(0, 65536, 1);
    ASSERT_TRUE(peer.read(*handle, 0, 4096));
    writeAt(65536, 65536, 2);
    writeAt(10, 7, 3);
    ASSERT_TRUE(peer.read(*handle, 0, 65536));
    writeAt(100, 3000, 4);
    // A thousand bytes announced, ten sent, with a buffer of 64 KB at hand.
    std::vector<unsigned char> reply = peer.send(52, [&](CS_Channel& out) {
        Channel_WriteLong(out, *handle);
        Channel_WriteLong(out, 200);
        out.writeInt(1000);
        for (int i = 0; i < 10; ++i)
            out.write(static_cast<unsigned char>(0xee));
    });
    EXPECT_TRUE(reply.empty());
    // Beyond the largest read piece, and then a small one again.
    writeAt(70000, (1 << 20) + 12345, 5);
    writeAt(5, 4096, 6);
    std::string file = lent.box.readFile("home/mixed");
    // The longest reach decides the size: 70000 + 1048576 + 12345 = 1130921 bytes. The sizes are
    // compared first because std::equal takes its length from the model alone.
    ASSERT_EQ(file.size(), expected.size());
    // The file's bytes come as char, which may be signed; without the cast a byte such as 0xa5
    // would compare as -91 and differ from 165.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin(),
                           [](unsigned char ours, char theirs) { return ours == static_cast<unsigned char>(theirs); }));
    EXPECT_TRUE(peer.close(*handle));
}

// A read or write at an offset leaves the position behind the bytes it moved, as a seek to the
// offset followed by the transfer does: whatever next works at the current position starts
// there.
TEST_P(FileIOClientTest, TransfersAtAnOffsetLeaveThePositionBehindWhatTheyMoved)
{
    std::vector<unsigned char> data = pattern(100, 9);
    // Request 31 with a last field of 1 counts from the current position, so a distance of 0
    // reports the position without moving it. The -1 remains if no reply comes.
    auto seekBy = [&](int64_t handle, int64_t distance) {
        int64_t position = -1;
        expectReply(
            31,
            [&](CS_Channel& out) {
                Channel_WriteLong(out, handle);
                Channel_WriteLong(out, distance);
                out.writeInt(1);
            },
            [&](CS_Channel& in) {
                EXPECT_EQ(in.read(), 1);
                position = in.readLong();
            });
        return position;
    };
    struct FollowUp {
        char const* name;
        // Checks what the operation at the current position saw, the position being at 30.
        std::function<void(int64_t handle)> check;
    };
    FollowUp const followUps[] = {
        {"read",
         [&](int64_t handle) {
             std::optional<std::vector<unsigned char>> back = peer.read(handle, std::nullopt, 5);
             ASSERT_TRUE(back);
             // Bytes 30 to 34, which proves that the read began at 30.
             EXPECT_EQ(*back, std::vector<unsigned char>(data.begin() + 30, data.begin() + 35));
         }},
        {"write",
         [&](int64_t handle) {
             unsigned char const mark[] = {0xa5, 0xa5};
             ASSERT_EQ(peer.write(handle, std::nullopt, mark, 2), 2);
             std::optional<std::vector<unsigned char>> back = peer.read(handle, 29, 4);
             ASSERT_TRUE(back);
             // Reading from 29 shows both edges of the write: the old byte before it, the two
             // marks at 30 and 31, and the old byte at 32.
             EXPECT_EQ(*back, (std::vector<unsigned char>{data[29], 0xa5, 0xa5, data[32]}));
         }},
        {"seek", [&](int64_t handle) { EXPECT_EQ(seekBy(handle, 4), 34); }},
        {"set end",
         [&](int64_t handle) {
             expectReply(6, [&](CS_Channel& out) { Channel_WriteLong(out, handle); },
                         [](CS_Channel& in) { expectStatus(in, true); });
             EXPECT_EQ(lent.box.readFile("home/pos").size(), 30u);
         }},
        // More than one read piece: the readable bytes from the current position decide the count.
        {"readable bytes",
         [&](int64_t handle) {
             // The count is one byte more than 1 MiB, but just 70 of the file's 100 bytes lie
             // behind position 30.
             std::optional<std::vector<unsigned char>> back = peer.read(handle, std::nullopt, (1 << 20) + 1);
             ASSERT_TRUE(back);
             EXPECT_EQ(*back, std::vector<unsigned char>(data.begin() + 30, data.end()));
         }},
    };
    for (bool writing : {false, true}) {
        for (FollowUp const& followUp : followUps) {
            SCOPED_TRACE(std::string(writing ? "write at an offset, then " : "read at an offset, then ") +
                         followUp.name);
            // CreateAlways empties the file for each round, so the marks or the cut of the round
            // before cannot affect this one.
            std::optional<int64_t> handle = peer.open(L"C:\\pos", RW, ShareAll, CreateAlways);
            ASSERT_TRUE(handle);
            ASSERT_EQ(peer.write(*handle, std::nullopt, data.data(), 100), 100);
            // Both ways end at 30: 10 bytes written at 20, or 20 bytes read at 10. The write
            // repeats the bytes already there, so the contents stay equal to data. A transfer that
            // ignored the position would leave it at 100, where the first write ended.
            if (writing)
                ASSERT_EQ(peer.write(*handle, 20, data.data() + 20, 10), 10);
            else
                ASSERT_TRUE(peer.read(*handle, 10, 20));
            followUp.check(*handle);
            EXPECT_TRUE(peer.close(*handle));
        }
    }
    // A read at an offset past the end moves the position there and gives nothing. Beyond the
    // file system's largest file, where a seek fails (the oracle: a seek on a descriptor of
    // the same file), reads and writes fail as that seek does and leave the position.
    std::optional<int64_t> handle = peer.open(L"C:\\pos", RW, ShareAll, OpenAlways);
    ASSERT_TRUE(handle);
    std::optional<std::vector<unsigned char>> back = peer.read(*handle, 1000, 10);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
    // The position is 1000 although the file has 100 bytes and the read moved none of them.
    EXPECT_EQ(seekBy(*handle, 0), 1000);
    int plain = ::open(lent.box.at("home/pos").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    for (int64_t far : {int64_t{1} << 50, int64_t{1} << 62}) {
        // Whether these offsets can be reached depends on the file system under the sandbox, so
        // the plain descriptor decides what is expected.
        bool seekable = lseek(plain, far, SEEK_SET) == far;
        unsigned int error = 0;
        EXPECT_EQ(peer.read(*handle, far, 10, &error).has_value(), seekable) << far;
        // A write of zero bytes tests the move to the offset alone, without making the file
        // larger.
        EXPECT_EQ(peer.write(*handle, far, data.data(), 0, &error) == 0, seekable) << far;
        if (!seekable) {
            EXPECT_EQ(error, winerror("ERROR_ACCESS_DENIED")) << far;
            EXPECT_EQ(seekBy(*handle, 0), 1000) << far;
        }
    }
    ::close(plain);
    EXPECT_TRUE(peer.close(*handle));
}

TEST_P(FileIOClientTest, ADescriptorTheClientDidNotOpenIsRefusedAndStaysOpen)
{
    // This is a real open descriptor of the process, so a client that took handle numbers for
    // descriptors without looking them up could work on it or close it.
    int own = ::open(lent.box.at("home").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    unsigned int invalidHandle = winerror("ERROR_INVALID_HANDLE");
    for (int id : {2, 29, 6, 5}) {
        expectReply(id, [&](CS_Channel& out) { Channel_WriteLong(out, own); }, [&](CS_Channel& in) {
            EXPECT_EQ(in.read(), 0) << id;
            EXPECT_EQ(static_cast<unsigned int>(in.readInt()), invalidHandle) << id;
        });
    }
    unsigned int error = 0;
    EXPECT_FALSE(peer.read(own, 0, 10, &error));
    EXPECT_EQ(error, invalidHandle);
    // On a closed descriptor fcntl would give -1. The flag from the opening is still there, so
    // none of the requests above closed it.
    EXPECT_EQ(fcntl(own, F_GETFD), FD_CLOEXEC);
    ::close(own);
}

// What the host might point its file requests at to stall or reach into the client: each is
// answered at once with access denied (5), on every drive; ordinary files and directories next
// to them are served.
TEST(FileIOClientHostileFiles, DevicesFifosSocketsAndKernelFilesAreRefusedAtOnce)
{
    LentDrives lent;
    lent.box.writeFile("home/plain", "plain");
    lent.box.makeDirectory("home/folder");
    // Opening a FIFO normally waits for the other end, and nobody here opens it.
    ASSERT_EQ(mkfifo(lent.box.at("home/fifo").c_str(), 0600), 0);
    int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = lent.box.at("home/socket");
    // Strictly less, so that at least one of the zeros from the initialization stays behind the
    // copied path and ends it.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    // The link lies in the lent folder, but what it leads to belongs to the kernel, so its own
    // place says nothing about the target.
    std::filesystem::create_symlink("/proc/self/mem", lent.box.at("home/mem"));
    // A device node on an ordinary file system: refused by its type alone.
    bool ownDevice = mknod(lent.box.at("home/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    FileHostPeer peer(lent.drives);
    unsigned int const denied = winerror("ERROR_ACCESS_DENIED");
    struct OpenCase {
        std::wstring path;
        unsigned int access;
        unsigned int disposition;
        unsigned int error;  // 0: served
    };
    // D: lends the file system's root, which makes devices and kernel files reachable by name;
    // onRoot names a sandbox file through that drive. The rows with error 0 guard against refusing
    // too much: a plain file and a folder next to the refused ones still open, the file through D:
    // as well.
    std::vector<OpenCase> opens = {
        {L"C:\\fifo", R, 4, denied},
        {L"C:\\fifo", 0x02, 4, denied},
        {L"C:\\fifo", RW, OpenAlways, denied},
        {L"C:\\socket", R, 4, denied},
        {L"D:\\dev\\zero", R, 4, denied},
        {L"D:\\dev\\null", RW, 4, denied},
        {L"D:\\proc\\self\\mem", RW, 4, denied},
        {L"D:\\proc\\self\\environ", R, 4, denied},
        {L"D:\\proc\\self\\maps", R, 4, denied},
        {L"D:\\sys\\kernel", R, 4, denied},
        {L"D:\\proc\\new", RW, OpenAlways, denied},
        {LentDrives::onRoot(lent.box.at("home/mem")), RW, 4, denied},
        {LentDrives::onRoot(lent.box.at("home/fifo")), R, 4, denied},
        {L"C:\\plain", R, 4, 0},
        {L"C:\\folder", R, 4, 0},
        {LentDrives::onRoot(lent.box.at("home/plain")), RW, 4, 0},
    };
    // Making a device node usually takes privileges. Where mknod failed there is no such file, and
    // its case is left out.
    if (ownDevice)
        opens.push_back({L"C:\\null", RW, 4, denied});
    for (OpenCase const& c : opens) {
        // Starts at 0 so that it matches the expected 0 of a served case.
        unsigned int error = 0;
        std::optional<int64_t> handle = peer.open(c.path, c.access, ShareAll, c.disposition, &error);
        EXPECT_EQ(handle.has_value(), c.error == 0) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(error, c.error) << std::string(c.path.begin(), c.path.end());
        if (handle) {
            EXPECT_TRUE(peer.close(*handle));
        }
    }
    // The path requests: attributes, listing, copy from and onto them, directories made.
    struct PathCase {
        int id;
        std::wstring path;
        std::wstring second;
        unsigned int error;
    };
    // The second path is used by requests 8 and 30. Attributes of the FIFO are served although
    // opening it is refused, while paths under /proc and /sys are refused for attributes too. The
    // closing copy of an ordinary file shows that copying still works after the refusals.
    PathCase const paths[] = {
        {16, L"D:\\proc\\self\\maps", L"", denied},
        {16, L"D:\\sys\\kernel", L"", denied},
        {53, L"D:\\proc\\*", L"", denied},
        {53, L"D:\\sys\\kernel\\*", L"", denied},
        {7, L"D:\\sys\\kernel\\made", L"", denied},
        {27, L"D:\\proc\\self\\environ", L"", denied},
        {8, L"C:\\fifo", L"C:\\copy", denied},
        {8, L"C:\\plain", L"C:\\fifo", denied},
        {8, L"C:\\plain", L"D:\\dev\\null", denied},
        {8, L"D:\\proc\\self\\environ", L"C:\\copy", denied},
        {30, L"C:\\plain", L"D:\\proc\\plain", denied},
        {16, L"C:\\fifo", L"", 0},
        {8, L"C:\\plain", L"C:\\copy", 0},
    };
    for (PathCase const& c : paths) {
        std::string what = std::to_string(c.id) + " " + std::string(c.path.begin(), c.path.end());
        bool answered = peer.ask(
            c.id,
            [&](CS_Channel& out) {
                writeText(out, c.path);
                if (c.id == 8 || c.id == 30)
                    writeText(out, c.second);
                if (c.id == 8)
                    out.writeBoolean(false);
                if (c.id == 30)
                    out.writeInt(0);
            },
            [&](CS_Channel& in) {
                // The attribute record comes before the status, in refused replies as well.
                if (c.id == 16) {
                    RDFILE_ATTRIBUTE_DATA attributes;
                    Channel_ReadRDFileAttrib(in, attributes);
                }
                EXPECT_EQ(in.read(), c.error == 0 ? 1 : 0) << what;
                if (c.error != 0) {
                    EXPECT_EQ(static_cast<unsigned int>(in.readInt()), c.error) << what;
                } else if (c.id == 53) {
                    in.readInt();
                }
            });
        EXPECT_TRUE(answered) << what;
    }
    EXPECT_EQ(lent.box.readFile("home/copy"), "plain");
    // The refused move to /proc must not have removed its source.
    EXPECT_TRUE(lent.box.exists("home/plain"));
    ::close(listening);
}

// The bytes of the file that the client's replies carry, counted and dropped instead of being
// passed on; the reply's fields before them still reach the peer.
class CountingChannel : public MemoryChannel {
public:
    void writeLargeByteArray(unsigned char const*, int n) override
    {
        flushOutputBuffer();
        dropped += n;
        // Keeps the biggest single piece, which tells how much of the file was handed over at
        // once.
        largest = std::max(largest, n);
    }

    int64_t dropped = 0;
    int largest = 0;
};

// The peak resident size of this process in kB, from /proc/self/status.
long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    // The line reads like "VmHWM:  1234 kB": the label takes 6 characters, and stol skips the
    // blanks and stops before the unit. Without such a line the result is -1.
    return -1;
}

// A read of 2^31-1 bytes on a 3 GiB file: every byte goes out, never more than 1 MiB of them
// held at once, and the peak resident size grows by far less than the read.
TEST(FileIOClientLargeReads, AReadOfAnyCountHoldsAtMostOneMebibyteOfTheFile)
{
    LentDrives lent;
    lent.box.writeFile("home/huge", "");
    // Growing an empty file leaves a hole, so on file systems with sparse files the 3 GiB take
    // hardly any space. The shift needs 64 bits, as 3 << 30 does not fit an int.
    ASSERT_EQ(truncate(lent.box.at("home/huge").c_str(), int64_t{3} << 30), 0);
    FileHostPeer peer(lent.drives);
    std::optional<int64_t> handle = peer.open(L"C:\\huge", R, ShareAll, 4);
    ASSERT_TRUE(handle);
    // The client's side gets the counting channel only after the open, whose reply went the usual
    // way. The new channel is initialized and joined to the host's end before the client's root is
    // switched over to it.
    CS_RCPtr<CountingChannel*> counting(new CountingChannel());
    counting->initialize(peer.trees.a.owner());
    MemoryChannel::join(*counting, *peer.trees.b.channel);
    peer.trees.a.root->setChannel(CS_RCPtr<CS_Channel*>(counting));
    peer.trees.a.channel = CS_RCPtr<MemoryChannel*>(counting.get());
    {
        std::ofstream reset("/proc/self/clear_refs");
        // On Linux, writing 5 here sets the peak back to the current resident size; otherwise a
        // higher peak from an earlier test could hide the growth. The block closes the stream, so
        // the write is done before the first measurement.
        reset << "5";
    }
    long before = peakResidentKb();
    std::vector<unsigned char> head = peer.send(51, [&](CS_Channel& out) {
        Channel_WriteLong(out, *handle);
        Channel_WriteLong(out, 0);
        out.writeInt(INT_MAX);
    });
    long grown = peakResidentKb() - before;
    RecordProperty("PeakResidentGrowthKb", static_cast<int>(grown));
    // What remains here are the reply's fields ahead of the file's bytes, as the bytes themselves
    // were counted and dropped.
    EXPECT_FALSE(head.empty());
    EXPECT_EQ(counting->dropped, INT_MAX);
    EXPECT_LE(counting->largest, 1 << 20);
    // The bound is 300 MiB against a read of nearly 2048 MiB, so holding the whole range in memory
    // would fail it.
    EXPECT_LT(grown, 300L * 1024) << "kB";
}

// Reads larger than one piece: the count that the file can give, then exactly its bytes; a lock
// of another handle anywhere in the range refuses the whole read before any byte goes.
TEST(FileIOClientLargeReads, LargeReadsArriveWholeInPieces)
{
    LentDrives lent;
    // 3 MiB and 5 bytes: several full pieces of 1 MiB and a short rest.
    std::vector<unsigned char> data = pattern((3 << 20) + 5, 3);
    lent.box.writeFile("home/big", std::string(data.begin(), data.end()));
    lent.box.makeDirectory("home/folder");
    FileHostPeer peer(lent.drives);
    std::optional<int64_t> handle = peer.open(L"C:\\big", R, ShareAll, 4);
    ASSERT_TRUE(handle);
    struct Case {
        int64_t offset;
        int count;
        size_t expected;
    };
    // In turn: the whole file of 3145733 bytes; an odd start with a count just over 2 MiB, which
    // is met in full; a start at 1 MiB, which leaves 2097157 bytes; and a start beyond the end,
    // which succeeds with nothing.
    for (Case const& c : {Case{0, INT_MAX, data.size()}, Case{7, (2 << 20) + 1, (2 << 20) + 1},
                          Case{int64_t{1} << 20, INT_MAX, data.size() - (1 << 20)}, Case{int64_t{8} << 20, INT_MAX, 0}}) {
        std::optional<std::vector<unsigned char>> back = peer.read(*handle, c.offset, c.count);
        ASSERT_TRUE(back) << c.offset;
        // Held to the file's size, because an iterator at 8 MiB would lie outside the data.
        size_t from = static_cast<size_t>(std::min<int64_t>(c.offset, static_cast<int64_t>(data.size())));
        // Compared inside EXPECT_TRUE, so a mismatch prints the offset and the size instead of
        // megabytes of bytes.
        EXPECT_TRUE(*back == std::vector<unsigned char>(data.begin() + from, data.begin() + from + c.expected))
            << c.offset << " " << back->size();
    }
    std::optional<int64_t> locker = peer.open(L"C:\\big", RW, ShareAll, 4);
    ASSERT_TRUE(locker);
    // The lock covers one byte at 2 MiB. A read that tested for locks piece by piece would have
    // sent two pieces before meeting it.
    EXPECT_TRUE(peer.ask(38, [&](CS_Channel& out) {
        Channel_WriteLong(out, *locker);
        Channel_WriteLong(out, 2 << 20);
        Channel_WriteLong(out, 1);
    }, [](CS_Channel& in) { EXPECT_EQ(in.read(), 1); }));
    unsigned int error = 0;
    EXPECT_FALSE(peer.read(*handle, 0, INT_MAX, &error));
    EXPECT_EQ(error, winerror("ERROR_LOCK_VIOLATION"));
    // A directory's handle fails a large read as it fails a small one.
    std::optional<int64_t> folder = peer.open(L"C:\\folder", R, ShareAll, 4);
    ASSERT_TRUE(folder);
    for (int count : {10, INT_MAX}) {
        unsigned int code = 0;
        EXPECT_FALSE(peer.read(*folder, 0, count, &code)) << count;
        EXPECT_EQ(code, 29u) << count;
    }
    EXPECT_TRUE(peer.close(*folder));
    EXPECT_TRUE(peer.close(*locker));
    EXPECT_TRUE(peer.close(*handle));
}

// Request 1 carries its flags int unless the file server is known and of revision 0 or lower.
TEST(FileIOClientVersions, OpenReadsTheFlagsByTheServersRevision)
{
    struct Case {
        std::optional<CS_Version> server;
        bool flags;
    };
    // The third number is the revision. At 0 and -1 the request ends after the disposition, at 1
    // it has the flags int, and an unknown server is treated like the newer one.
    Case const cases[] = {
        {CS_Version(4, 0, 0, 0), false},
        {CS_Version(4, 0, -1, 0), false},
        {CS_Version(4, 0, 1, 0), true},
        {std::nullopt, true},
    };
    LentDrives lent;
    lent.box.writeFile("home/v", "x");
    for (Case const& c : cases) {
        FileHostPeer peer(lent.drives, 4096, c.server);
        std::optional<int64_t> handle;
        bool answered = peer.ask(
            1,
            [&](CS_Channel& out) {
                writeText(out, L"C:\\v");
                out.write(R);
                out.write(ShareAll);
                out.write(4);
                // A client that judged the revision differently would look for four bytes that
                // were not sent, or leave four unread.
                if (c.flags)
                    out.writeInt(0x80);
            },
            [&](CS_Channel& in) {
                EXPECT_EQ(in.read(), 1);
                handle = in.readLong();
                EXPECT_EQ(in.available(), 0);
            });
        EXPECT_TRUE(answered);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(peer.close(*handle));
    }
}

TEST(FileIOClientThreads, TwoComponentsServeOnTwoThreadsAtOnce)
{
    LentDrives lent;
    // Each thread has a component and a file of its own and shares just the lent drives. The
    // outcome goes to a separate bool per thread, which is read after the join.
    auto work = [&](wchar_t const* name, unsigned int seed, bool& ok) {
        FileHostPeer peer(lent.drives);
        std::optional<int64_t> handle = peer.open(name, RW, 0, OpenAlways);
        std::vector<unsigned char> data = pattern(65536, seed);
        ok = handle.has_value();
        for (int round = 0; ok && round < 64; ++round) {
            // After a failure the loop ends, and an open that failed never enters it, so the
            // handle is not used without a value. Each round moves on by 64 KiB, up to 4 MiB in
            // the end.
            ok = peer.write(*handle, round * 65536, data.data(), 65536) == 65536;
            std::optional<std::vector<unsigned char>> back = peer.read(*handle, round * 65536, 65536);
            ok = ok && back && *back == data;
        }
        ok = ok && peer.close(*handle);
    };
    bool first = false, second = false;
    std::thread a([&] { work(L"C:\\one", 1, first); });
    std::thread b([&] { work(L"C:\\two", 2, second); });
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(lent.box.readFile("home/one").size(), 64u * 65536);
}

TEST(FileIOClientClass, StartRegistersTheClassAndFinishTakesItAway)
{
    ASSERT_TRUE(ComponentFileIOStart());
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(FileIOClient::m_className, &cls));
    // Copied before the finish, which deletes the class that cls points to.
    CS_Version version = cls->getVersion();
    EXPECT_EQ(version, CS_Version(4, 0, 4, 0));
    ComponentFileIOFinish();
    // The finish takes down the server that the start brought up, not just the class.
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

// The framework's last shutdown lets go of components still held (a closed channel queued on a
// dispatcher); a file component among them hands itself back to its class, which the finish
// deletes only after that shutdown.
TEST(FileIOClientClass, AClientThatTheLastShutdownLetsGoFindsItsClass)
{
    ASSERT_TRUE(ComponentFileIOStart());
    CS_RCPtr<CS_Component*> component = newRegisteredComponent(FileIOClient::m_className);
    ASSERT_TRUE(component);
    HeldUntilShutdown holder(component);
    // Drops the test's own reference, so that it is the shutdown that lets the component go, not
    // the end of this test.
    component.reset();
    ComponentFileIOFinish();
    EXPECT_FALSE(holder.held());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

// A file component that counts its destructions.
class CountedFileIOClient : public FileIOClient {
public:
    ~CountedFileIOClient() override { ++destroyed; }
    // Shared by the instances and not set back, so a test compares it with the value it saw at its
    // start.
    static int destroyed;
};

int CountedFileIOClient::destroyed = 0;

// The host makes file components through the class factory and releases each on a channel of
// its own that it keeps open afterwards. Before the mend none of them was destroyed: each
// channel held the last component it had served.
TEST(FileIOClientLife, AComponentTheHostReleasedIsDestroyedWhileItsChannelStaysOpen)
{
    TwoTrees trees;
    // Declared before the host that is given its address, so it is still there when the host is
    // destroyed.
    CS_InstantiatorOf<CountedFileIOClient> counted(CS_Version(4, 0, 4, 0));
    HostMadeComponents host(trees, FileIOClient::m_className, &counted, FileHostPeer::ServerClass,
                            CS_Version(4, 0, 4, 0));
    int const before = CountedFileIOClient::destroyed;
    for (int i = 1; i <= 3; ++i) {
        HostMadeComponents::Twin& twin = host.make();
        // Makes sure that the client's component really exists before it is released; otherwise
        // the count below would prove nothing.
        ASSERT_TRUE(host.clientTwin(twin));
        host.release(twin);
        EXPECT_EQ(CountedFileIOClient::destroyed - before, i);
    }
}

}  // namespace

namespace {

// The host's file server as far as the client's notifications go: it keeps what arrives.
class NotifiedHost : public CS_Component {
public:
    void processRequest(int requestId, CS_Channel* channel) override
    {
        // Both notifications carry a single int, kept with its id in the order of arrival.
        received.emplace_back(requestId, channel->readInt());
    }
    using CS_Component::processRequest;

    std::vector<std::pair<int, int>> received;
};

TEST(FileIOClientNotifications, ChangeWaitsForTheNextFlushDeviceGoesAtOnce)
{
    LentDrives lent;
    TwoTrees trees;
    CS_RCPtr<FileIOClient*> client(new FileIOClient(std::make_unique<LinuxFileIOClient>(lent.drives)));
    // Both ends are created with the same component id, under which the messages of one reach the
    // other. The class names stand in opposite order: the client names its own class and then the
    // server's.
    client->onCreate(trees.a.owner(), FileHostPeer::ComponentId, FileIOClient::m_className, FileHostPeer::ServerClass,
                     nullptr);
    client->initialize();
    auto host = attachComponent<NotifiedHost>(trees.b.owner(), FileHostPeer::ComponentId, FileHostPeer::ServerClass);
    client->signalChangeNotification(7);
    trees.b.channel->serve();
    // The change notification has been signalled but still waits on the client's side, so serving
    // the host's channel delivers nothing.
    EXPECT_TRUE(host->received.empty());
    client->signalDeviceNotification(9);
    trees.b.channel->serve();
    // The device notification is sent at once and takes the waiting change along. The change was
    // signalled first and arrives first.
    EXPECT_EQ(host->received, (std::vector<std::pair<int, int>>{{36, 7}, {54, 9}}));
    client->release();
    host->release();
}

TEST(FileIOClientSituations, DriveInformationIsNotedAtItsStartAndEnd)
{
    LentDrives lent;
    FileHostPeer peer(lent.drives);
    // Installed after the peer, so what it records comes from the request and not from the setup.
    SituationRecorder::Installed recorder;
    EXPECT_TRUE(peer.ask(44, nullptr, [](CS_Channel& in) {
        EXPECT_EQ(in.read(), 1);
        int mask = in.readInt();
        // The mask decides how many records follow. They are read without checks, as the volume
        // test looks at their values.
        for (int i = 0; i < GetDriveCount(static_cast<uint32_t>(mask)); ++i) {
            in.readInt();
            readText(in);
            in.readInt();
            in.readInt();
            in.readInt();
            readText(in);
        }
    }));
    EXPECT_TRUE(recorder->hasText(L"Processing request for client drive information."));
    EXPECT_TRUE(recorder->hasText(L"Finished processing request for client drive information."));
    // Checks each recorded situation, not just the two texts above, so a notice with another
    // module number during the request fails the test.
    for (RecordedSituation const& situation : recorder->taken())
        EXPECT_EQ(situation.module, 0x80000800u);
}

}  // namespace
