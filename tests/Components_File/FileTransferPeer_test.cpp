/*
 * Checks a peer that builds file read and write requests by hand against the framework's own
 * request path. One test sends each request through CS_OutRequest, captures the sent bytes and
 * compares them with the peer's head plus payload. The other moves a file's worth of blocks
 * through the peer, then reads it back through the host's ordinary requests and checks its size in
 * the sandbox. Both run once per channel read size.
 */
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

#include "Components/File/RDFileRecords.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/Components_File/support/FileHostPeer.h"
#include "tests/Components_File/support/FileTransferPeer.h"
#include "tests/Components_File/support/LentDrives.h"

namespace {

constexpr unsigned int RW = 0x03, ShareAll = 0x07, OpenAlways = 8;
constexpr int ReadAt = 51, WriteAt = 52;

std::vector<unsigned char> pattern(size_t n, unsigned int seed)
{
    std::vector<unsigned char> bytes(n);
    // The cast keeps the low byte: with seed 3, index 9 gives 264, stored as 8.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 29 + seed);
    return bytes;
}

// The benchmark's peer over a sandbox's drives; the client's channel hands out the parameter's
// number of bytes per read, lent payloads included.
class FileTransferPeerTest : public ::testing::TestWithParam<int> {
protected:
    FileTransferPeerTest() : host(lent.drives, GetParam()) {}

    // Declared before host, whose constructor takes its drives, so it is also destroyed after
    // host.
    LentDrives lent;
    FileHostPeer host;
};

// Reads of 3 bytes split even a single int or long across several reads.
INSTANTIATE_TEST_SUITE_P(Chunks, FileTransferPeerTest, ::testing::Values(3, 4096));

TEST_P(FileTransferPeerTest, RequestsAreTheBytesTheFrameworkWrites)
{
    FileTransferPeer transfers(host);
    TwoTrees& trees = host.trees;
    trees.b.channel->keepSent(true);
    std::vector<unsigned char> data = pattern(70000, 3);
    using Case = std::tuple<int, int64_t, int64_t, int>;
    // Handles and offsets above 32 bits expose a field cut to an int; data must hold at least the
    // largest count, 70000.
    for (auto [id, handle, offset, count] :
         {Case{ReadAt, 7, 0, 65536}, Case{ReadAt, 3, 0x123456789ab, 4096}, Case{ReadAt, 1LL << 40, 63, 1},
          Case{WriteAt, 7, 65536, 65536}, Case{WriteAt, 5, 0x7fffffffffffLL, 4096}, Case{WriteAt, 9, 2, 70000}}) {
        // Drops earlier bytes, so the next take holds this request alone.
        trees.b.channel->takeSent();
        CS_OutRequest request(host.host, id);
        Channel_WriteLong(*request.channel(), handle);
        Channel_WriteLong(*request.channel(), offset);
        request.channel()->writeInt(count);
        if (id == WriteAt)
            request.channel()->writeLargeByteArray(data.data(), count);
        request.execute();
        request.release();
        std::vector<unsigned char> framework = trees.b.channel->takeSent();
        std::vector<unsigned char> drained(framework.size());
        // Nothing answers the request, so its bytes are drained from the other end before the next
        // case.
        trees.a.channel->readFully(drained.data(), 0, static_cast<int>(drained.size()));

        std::vector<unsigned char> ours = transfers.requestHead(id, handle, offset, count);
        if (id == WriteAt)
            ours.insert(ours.end(), data.begin(), data.begin() + count);
        EXPECT_EQ(ours, framework) << id << " " << offset << " " << count;
    }
}

TEST_P(FileTransferPeerTest, TransfersLandAsTheFrameworksOwnRequestsReadThem)
{
    std::optional<int64_t> handle = host.open(L"C:\\moved", RW, ShareAll, OpenAlways);
    ASSERT_TRUE(handle);
    std::vector<unsigned char> data = pattern(3 * 65536, 11);
    {
        FileTransferPeer transfers(host);
        // The second pass rewrites the same bytes at the same offsets, leaving the expected
        // contents unchanged.
        for (int pass = 0; pass < 2; ++pass) {
            for (int64_t at = 0; at < 2 * 65536; at += 65536)
                EXPECT_EQ(transfers.write(*handle, at, data.data() + at, 65536), 65536) << at;
            // Sixteen small blocks fill the last 65536 bytes.
            for (int64_t at = 2 * 65536; at < 3 * 65536; at += 4096)
                EXPECT_EQ(transfers.write(*handle, at, data.data() + at, 4096), 4096) << at;
        }
        for (int64_t at = 0; at < 3 * 65536; at += 65536)
            EXPECT_EQ(transfers.read(*handle, at, 65536), 65536) << at;
        // Replies that are not the whole transfer are told apart: past the end, a closed handle.
        EXPECT_EQ(transfers.read(*handle, 3 * 65536 - 100, 65536), -1);
        // A full read after the short one shows that the failed reply left the channel usable.
        EXPECT_EQ(transfers.read(*handle, 0, 65536), 65536);
    }
    std::optional<std::vector<unsigned char>> back = host.read(*handle, 0, static_cast<int>(data.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
    EXPECT_EQ(lent.box.readFile("home/moved").size(), data.size());
    ASSERT_TRUE(host.close(*handle));
    FileTransferPeer transfers(host);
    EXPECT_EQ(transfers.write(*handle, 0, data.data(), 65536), -1);
    EXPECT_EQ(transfers.read(*handle, 0, 4096), -1);
}

}  // namespace
