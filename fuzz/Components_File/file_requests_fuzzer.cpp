// Feeds hostile file requests to a file component over the in-memory channel. Every drive it
// lends lies in one temporary directory, so nothing outside it is touched. The input: one byte
// choosing the channel's read size, then requests, each an id byte, a two-byte big-endian
// length and that many argument bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Components/File/LinuxDriveMap.h"
#include "Components/File/LinuxFileIO.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "jutl/ProcessLocale.h"
#include "tests/Components_File/support/FileHostPeer.h"
#include "tests/support/HostRequestRecords.h"

namespace {

namespace fs = std::filesystem;

// The temporary drive: C: and the root drive D: both inside it, a file and a folder to find.
struct TemporaryDrive {
    TemporaryDrive()
    {
        char pattern[] = "/tmp/file_requests_fuzzer.XXXXXX";
        directory = mkdtemp(pattern);
        fs::create_directories(directory + "/home/dir");
        fs::create_directories(directory + "/root");
        drives = std::make_unique<LinuxDriveMap>(
            LinuxDriveMap::Sources{(directory + "/home").c_str(), nullptr, (directory + "/root").c_str()});
    }
    ~TemporaryDrive() { fs::remove_all(directory); }

    // Puts the folder back as every input starts: one file with known bytes.
    void reset() const
    {
        std::error_code ignored;
        for (char const* drive : {"/home", "/root"}) {
            fs::remove_all(directory + drive, ignored);
            fs::create_directories(directory + drive + "/dir", ignored);
        }
        FILE* file = std::fopen((directory + "/home/a.txt").c_str(), "wb");
        if (file != nullptr) {
            std::fputs("0123456789", file);
            std::fclose(file);
        }
    }

    std::string directory;
    std::unique_ptr<LinuxDriveMap> drives;
};

// Closes what the input left open: handles belong to the process, not to the component.
void closeHandles()
{
    constexpr int HighestDescriptor = 4096;
    for (int fd = 3; fd < HighestDescriptor; ++fd)
        Linux_Close(fd);
    Linux_GetLastError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static int const locale = (UTL_InitProcessLocale(), 0);
    static TemporaryDrive const drive;
    (void)locale;
    if (size < 1)
        return 0;
    drive.reset();
    {
        FileHostPeer peer(*drive.drives, 1 + data[0] % 7);
        forEachHostRecord(data, size, 2, [&](int id, uint8_t const* arguments, size_t length) {
            sendHostRequest(peer.host, id, arguments, length);
            serveRecovering(*peer.trees.a.channel);
            peer.trees.a.channel->takeSent();
        });
    }
    closeHandles();
    return 0;
}
