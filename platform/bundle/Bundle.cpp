/*
 * Finds, parses and caches the localized strings table for the resource folder in use and the
 * language of the environment. One mutex guards the chosen folder and the cache. localizedStrings
 * takes it twice, first inside resourceDirectory and then around the load; the mutex is not
 * recursive, so the first hold has to end before the second begins.
 */
#include "platform/bundle/Bundle.h"

#include "platform/bundle/StringsFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BundleState {
    std::mutex lock;
    std::string chosenDirectory;
    // Tables by file path; never removed, so that handed-out tables stay valid.
    std::map<std::string, std::unique_ptr<Bundle::StringTable>> tables;
};

BundleState& state()
{
    static BundleState shared;
    return shared;
}

std::string executableDirectory()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return ".";
    // readlink writes no terminator; its result is the only word on where the path ends.
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // A program directly under the root gives an empty string, which still makes "/resources" in
    // resourceDirectory.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string languageOfEnvironment()
{
    const char* lang = std::getenv("LANG");
    if (lang == nullptr)
        return "en";
    std::string language(lang);
    language = language.substr(0, language.find_first_of("_.@"));
    // The name becomes part of a path, so a slash or ".." must not get through. "C.UTF-8" has been
    // cut to "C" by now and gives "en", as does an empty LANG.
    if (language.empty() || language == "C" || language == "POSIX" || language.find('/') != std::string::npos
        || language == "..")
        return "en";
    return language;
}

bool isFile(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string tablePath(const std::string& directory)
{
    const std::string preferred = directory + "/" + languageOfEnvironment() + ".lproj/Localizable.strings";
    return isFile(preferred) ? preferred : directory + "/en.lproj/Localizable.strings";
}

// Reads the table at path; the caller holds the state's lock.
const Bundle::StringTable* loadTable(BundleState& shared, const std::string& path)
{
    // A null entry counts as known too: it stands for a file that could not be opened.
    if (auto known = shared.tables.find(path); known != shared.tables.end())
        return known->second.get();
    std::ifstream in(path, std::ios::binary);
    // The failure is remembered, so a file that appears later at this path is not picked up.
    if (!in)
        return shared.tables.emplace(path, nullptr).first->second.get();
    std::ostringstream bytes;
    bytes << in.rdbuf();
    StringsFile file = StringsFile::parse(bytes.str());
    if (!file.error.empty())
        std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error.c_str());
    auto table = std::make_unique<Bundle::StringTable>(std::move(file.entries));
    return shared.tables.emplace(path, std::move(table)).first->second.get();
}

} // namespace

std::string Bundle::resourceDirectory()
{
    BundleState& shared = state();
    std::lock_guard<std::mutex> hold(shared.lock);
    return shared.chosenDirectory.empty() ? executableDirectory() + "/resources" : shared.chosenDirectory;
}

void Bundle::useResourceDirectory(std::string path)
{
    BundleState& shared = state();
    std::lock_guard<std::mutex> hold(shared.lock);
    // Tables loaded from the former folder stay in the cache under their own paths, so pointers to
    // them remain good.
    shared.chosenDirectory = std::move(path);
}

const Bundle::StringTable* Bundle::localizedStrings()
{
    const std::string path = tablePath(resourceDirectory());
    BundleState& shared = state();
    std::lock_guard<std::mutex> hold(shared.lock);
    return loadTable(shared, path);
}
