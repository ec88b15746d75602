/*
 * Works out the per-user data directory under HOME, makes it on demand, and turns free-form names
 * into single file names for it. Nothing is cached here: each call reads HOME and asks the brander
 * again. ensureDirectory reports failure as an empty string, which a caller must test before
 * appending a file name.
 */
#include "clwdll/UserDataDirectory.h"

#include "cs/DataDirectoryWord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/PrivateDirectory.h"
#include "pbr/VRpbr.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace userdata {

namespace {

constexpr unsigned int kNoBranderFlags = 0x40000004;
constexpr long kShellModule = 0x80000008;

std::string percentEncoded(unsigned char byte)
{
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    return text;
}

} // namespace

std::string directoryWord()
{
    if (VRpbr* brander = VRpbr::getProductBrander(0)) {
        const char* word = brander->getString(VRpbr::DataDirectoryWord);
        if (word != nullptr && *word != '\0')
            return word;
    }
    // Read before the monitor calls below, which could change errno.
    const unsigned int systemError = static_cast<unsigned int>(errno);
    if (CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor(); !monitor.isNull())
        monitor->respondToSituation(kNoBranderFlags, kShellModule, corvane::msg::NoBrander, L"%u", systemError);
    return corvane::DataDirectoryWord;
}

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

std::string directoryUnder(const std::string& home)
{
    return home + "/." + directoryWord();
}

std::string ensureDirectory()
{
    const std::string home = homeDirectory();
    struct stat info{};
    // A failed mkdir is accepted when HOME is already a directory or a link to one, as stat
    // follows links. Missing parents are not made.
    if (home.empty() || (mkdir(home.c_str(), 0700) != 0 && (stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))))
        return "";
    const std::string directory = directoryUnder(home);
    return ensurePrivateDirectory(directory) ? directory : "";
}

std::string fileNameFor(const std::string& name)
{
    if (name == ".")
        return "%2E";
    if (name == "..")
        return "%2E%2E";
    std::string file;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Encoding '%' as well keeps names apart: "a/b" becomes "a%2Fb", while a literal "a%2Fb"
        // becomes "a%252Fb".
        if (c == '/' || c == '%' || byte < 0x20 || byte == 0x7F)
            file += percentEncoded(byte);
        else
            file += c;
    }
    return file;
}

} // namespace userdata
