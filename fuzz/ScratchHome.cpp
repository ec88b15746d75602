#include "fuzz/ScratchHome.h"

#include <cstdlib>
#include <filesystem>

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
    path();
}

ScratchHome::~ScratchHome()
{
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(path(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

std::string const& ScratchHome::path() const
{
    static std::string const folder = makeFolder();
    return folder;
}
