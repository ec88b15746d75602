// Host requests through the whole file component while a local program moves links in and out
// of the lent drive under them: nothing outside the drive is ever reached.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Components/File/LinuxFileIOClient.h"
#include "tests/Components_File/support/FileHostPeer.h"
#include "tests/Components_File/support/LentDrives.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned int R = 0x01, RW = 0x03, ShareAll = 0x07;
constexpr unsigned int OpenExisting = 4, CreateAlways = 2;
constexpr int Rounds = 4000;
constexpr auto TimeBound = std::chrono::seconds(60);

// A local program that swaps a folder of the drive with a link to a folder outside it, as fast
// as it can, until stopped.
class Exchanger {
public:
    Exchanger(std::string a, std::string b) : m_a(std::move(a)), m_b(std::move(b)), m_thread([this] { run(); }) {}
    ~Exchanger()
    {
        m_stop = true;
        m_thread.join();
    }
    long swaps() const { return m_swaps; }

private:
    void run()
    {
        while (!m_stop) {
            if (renameat2(AT_FDCWD, m_a.c_str(), AT_FDCWD, m_b.c_str(), RENAME_EXCHANGE) == 0)
                ++m_swaps;
        }
    }
    std::string m_a, m_b;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_swaps{0};
    std::thread m_thread;
};

struct Tally {
    int total = 0;
    int inside = 0;
    int outside = 0;
};

class DriveRaceTest : public ::testing::Test {
protected:
    DriveRaceTest()
    {
        box.makeDirectory("outside");
        box.writeFile("outside/file", "secret");
        box.makeDirectory("home/box");
        box.writeFile("home/box/file", "lent");
        fs::create_symlink(box.at("outside"), box.at("home/swap"));
    }

    // Runs the host's operation Rounds times (within TimeBound) while the folder and the link
    // trade places.
    template <typename Operation>
    void race(Operation operation)
    {
        Exchanger exchanger(box.at("home/box"), box.at("home/swap"));
        auto until = std::chrono::steady_clock::now() + TimeBound;
        for (int i = 0; i < Rounds && std::chrono::steady_clock::now() < until; ++i)
            operation();
        EXPECT_GT(exchanger.swaps(), 0);
    }

    LentDrives lent;
    Sandbox& box = lent.box;
    FileHostPeer peer{lent.drives};
};

TEST_F(DriveRaceTest, ReadsThroughAFolderSwappedWithAnOutwardLinkNeverReachOutside)
{
    Tally reads;
    race([&] {
        ++reads.total;
        std::optional<int64_t> handle = peer.open(L"C:\\box\\file", R, ShareAll, OpenExisting);
        if (!handle)
            return;
        std::optional<std::vector<unsigned char>> bytes = peer.read(*handle, std::nullopt, 16);
        peer.close(*handle);
        std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : "";
        reads.inside += text == "lent";
        reads.outside += text == "secret";
    });
    std::printf("host reads outside the drive: %d of %d (%d inside)\n", reads.outside, reads.total, reads.inside);
    EXPECT_EQ(reads.outside, 0) << "of " << reads.total;
    EXPECT_GT(reads.inside, 0);
}

TEST_F(DriveRaceTest, CreatesDeletesAndAttributeChangesNeverReachOutside)
{
    LinuxFileIOClient io(lent.drives);
    std::string const outsideFile = box.at("outside/file");
    mode_t const outsideMode = 0644;
    ASSERT_EQ(chmod(outsideFile.c_str(), outsideMode), 0);
    Tally rounds;
    race([&] {
        ++rounds.total;
        // The host's own calls through the file operations: make, change, remove. Whatever
        // reached the folder outside is counted and put back.
        std::optional<int64_t> made = peer.open(L"C:\\box\\made", RW, ShareAll, CreateAlways);
        if (made)
            peer.close(*made);
        io.setFileAttributes(L"C:\\box\\file", 0x01);
        io.createDirectory(L"C:\\box\\dir");
        io.removeDirectory(L"C:\\box\\dir");
        io.deleteFile(L"C:\\box\\made");
        io.setFileAttributes(L"C:\\box\\file", 0x00);
        // The code of the last failure, read as the component reads it after each request.
        io.getLastError();
        struct stat status;
        bool reached = box.exists("outside/made") || box.exists("outside/dir") || !box.exists("outside/file") ||
                       (stat(outsideFile.c_str(), &status) == 0 && (status.st_mode & 07777) != outsideMode);
        rounds.outside += reached;
        if (reached) {
            fs::remove(box.at("outside/made"));
            fs::remove(box.at("outside/dir"));
            box.writeFile("outside/file", "secret");
            chmod(outsideFile.c_str(), outsideMode);
        }
    });
    std::printf("rounds that changed the folder outside the drive: %d of %d\n", rounds.outside, rounds.total);
    EXPECT_EQ(rounds.outside, 0) << "of " << rounds.total;
    EXPECT_EQ(box.readFile("outside/file"), "secret");
}

}  // namespace
