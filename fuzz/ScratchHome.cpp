#include "fuzz/ScratchHome.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

std::string makeFolder()
{
    char pattern[] = "/tmp/fuzz_home_XXXXXX";
    std::string const folder = mkdtemp(pattern) != nullptr ? pattern : "/nonexistent";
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
