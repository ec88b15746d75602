#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <climits>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Components/File/HandleTransfers.h"
#include "Components/File/LinuxFileIO.h"
#include "Components/File/LockMap.h"
#include "jutl/Synchronized.h"
#include "tests/Components_File/support/FileHandle.h"
#include "tests/Components_File/support/Sandbox.h"

namespace {

constexpr unsigned int R = 0x01, RW = 0x03, ShareAll = 0x07;

class HandleTransfersTest : public ::testing::Test {
protected:
    // The descriptor's own position, and the one it has once what it owes is settled.
    std::pair<int64_t, int64_t> positions(int fd)
    {
        int64_t before = lseek(fd, 0, SEEK_CUR);
        Synchronized lock(HandleLock());
        SettlePosition(fd);
        return {before, lseek(fd, 0, SEEK_CUR)};
    }

    Sandbox box;
};

// A transfer at an offset leaves the descriptor's position alone and owes the one that a seek
// to the offset and the transfer would have left; settling takes it up once.
TEST_F(HandleTransfersTest, TransfersAtAnOffsetOweThePositionTheyWouldHaveLeft)
{
    box.writeFile("f", "0123456789");
    FileHandle handle(box.at("f"), RW, ShareAll, 4);
    ASSERT_TRUE(handle.ok());
    std::vector<unsigned char> buffer;
    struct Case {
        char const* what;
        std::function<int()> transfer;
        int result;
        std::pair<int64_t, int64_t> positions;
    };
    unsigned char const data[] = {'a', 'b', 'c'};
    Case const cases[] = {
        {"read at 2", [&] { return ReadTransfer(handle.fd(), buffer, 4, 2); }, 4, {0, 6}},
        {"write at 7", [&] { return WriteTransfer(handle.fd(), data, 3, 7); }, 3, {6, 10}},
        // One that moves nothing checks that the position can stand there by moving it there.
        {"read past the end", [&] { return ReadTransfer(handle.fd(), buffer, 4, 20); }, 0, {20, 20}},
        {"read here", [&] { return ReadTransfer(handle.fd(), buffer, 2, CurrentPosition); }, 0, {20, 20}},
        {"negative offset", [&] { return ReadTransfer(handle.fd(), buffer, 2, -5); }, -1, {20, 20}},
        {"beyond the largest file", [&] { return ReadTransfer(handle.fd(), buffer, 2, INT64_MAX - 1); }, -1, {20, 20}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.transfer(), c.result) << c.what;
        EXPECT_EQ(positions(handle.fd()), c.positions) << c.what;
    }
    EXPECT_EQ(box.readFile("f"), "0123456abc");
}

TEST_F(HandleTransfersTest, ARefusedTransferAtAnOffsetStillOwesItsPosition)
{
    box.writeFile("f", "0123456789");
    FileHandle owner(box.at("f"), RW, ShareAll, 4);
    FileHandle other(box.at("f"), RW, ShareAll, 4);
    ASSERT_TRUE(Linux_LockFile(owner.fd(), 4, 2));
    std::vector<unsigned char> buffer{'x'};
    EXPECT_EQ(ReadTransfer(other.fd(), buffer, 4, 3), -1);
    EXPECT_EQ(Linux_GetLastError(), 33u);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(positions(other.fd()), std::make_pair(int64_t{0}, int64_t{3}));
    EXPECT_EQ(WriteTransfer(-1, buffer.data(), 0, 0), -1);
    EXPECT_EQ(Linux_GetLastError(), 6u);
    Synchronized lock(HandleLock());
    // No transfer runs: the closing caller closes the descriptor itself.
    EXPECT_FALSE(CloseAfterTransfers(other.fd()));
}

TEST_F(HandleTransfersTest, ReadsSizeTheirBufferByWhatTheFileHolds)
{
    box.writeFile("f", "0123456789");
    FileHandle handle(box.at("f"), R, ShareAll, 4);
    std::vector<unsigned char> buffer;
    EXPECT_EQ(Linux_Read(handle.fd(), buffer, INT_MAX), 10);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123456789");
    EXPECT_LE(buffer.capacity(), static_cast<size_t>(MinimumReadBuffer));
    EXPECT_EQ(Linux_Read(handle.fd(), buffer, INT_MAX), 0);
    EXPECT_EQ(Linux_Read(handle.fd(), buffer, 0), 0);
    EXPECT_EQ(Linux_Read(handle.fd(), buffer, -1), -1);
    EXPECT_EQ(Linux_GetLastError(), 5u);
    EXPECT_EQ(Linux_Write(handle.fd(), reinterpret_cast<unsigned char const*>("x"), -1), -1);
    EXPECT_EQ(Linux_GetLastError(), 5u);
    // A write on a handle opened for reading fails in the system.
    EXPECT_EQ(Linux_Write(handle.fd(), reinterpret_cast<unsigned char const*>("x"), 1), -1);
    EXPECT_EQ(Linux_GetLastError(), 6u);
}

// Transfers at offsets on several threads share one handle, and its position, with work at
// the current position on another; each lands where it was sent. A handle closed while a
// thread transfers on it ends that thread's transfers with code 6.
TEST_F(HandleTransfersTest, TransfersAtOffsetsOnSeveralThreadsLandAndAClosedHandleEndsThem)
{
    constexpr int Threads = 3, Block = 8192, Rounds = 200;
    FileHandle handle(box.at("shared"), RW, ShareAll, 8);
    ASSERT_TRUE(handle.ok());
    std::vector<std::thread> writers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            std::vector<unsigned char> mine(Block, static_cast<unsigned char>('a' + t));
            std::vector<unsigned char> back;
            for (int round = 0; round < Rounds; ++round) {
                if (Linux_WriteAt(handle.fd(), mine.data(), Block, int64_t{t} * Block) != Block ||
                    Linux_ReadAt(handle.fd(), back, Block, int64_t{t} * Block) != Block || back != mine)
                    ++wrong;
            }
        });
    }
    std::vector<unsigned char> scratch;
    for (int round = 0; round < Rounds; ++round) {
        int64_t at = Linux_Seek(handle.fd(), 0, SEEK_CUR);
        EXPECT_GE(at, 0);
        Linux_Read(handle.fd(), scratch, 16);
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(wrong.load(), 0);
    std::string file = box.readFile("shared");
    ASSERT_EQ(file.size(), static_cast<size_t>(Threads * Block));
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(file.substr(static_cast<size_t>(t * Block), Block), std::string(Block, static_cast<char>('a' + t)));

    std::promise<void> started;
    unsigned int ended = 0;
    std::thread reader([&] {
        std::vector<unsigned char> back;
        bool first = true;
        for (int round = 0; round < 10000000; ++round) {
            if (Linux_ReadAt(handle.fd(), back, Block, 0) < 0) {
                ended = Linux_GetLastError();
                break;
            }
            if (std::exchange(first, false))
                started.set_value();
        }
    });
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    int fd = handle.fd();
    EXPECT_EQ(Linux_Close(fd), 0);
    reader.join();
    EXPECT_EQ(ended, 6u);
    // The closed handle is gone from the tables, and its descriptor closed.
    EXPECT_EQ(Linux_Seek(fd, 0, SEEK_CUR), -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    handle.forget();
}

}  // namespace
