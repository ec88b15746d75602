#include "fuzz/ScratchHome.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

// In memory where the system has a memory file system: the files the client saves are flushed
// to disk (fsync), which on a disk costs more than the rest of an input.
std::string makeFolder()
{
    std::error_code ignored;
    std::string pattern = std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm/fuzz_home_XXXXXX"
                                                                              : "/tmp/fuzz_home_XXXXXX";
    std::string const folder = mkdtemp(pattern.data()) != nullptr ? pattern : "/nonexistent";
    setenv("HOME", folder.c_str(), 1);
    return folder;
}

}  // namespace

ScratchHome::ScratchHome()
{
    mkdir(path().c_str(), 0700);
}

ScratchHome::~ScratchHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
}

std::string const& ScratchHome::path() const
{
    static std::string const folder = makeFolder();
    return folder;
}
