// The temporary and profile paths of the look-alike layer.
#include "jutl/LookAlikes.h"
#include "jutl/PrivateDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The name becomes part of a single directory name, so an empty one, one with a slash and the two
// dot names are refused; LOGNAME can hold any text.
bool usableLogin(const char* name)
{
    return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0
           && std::strcmp(name, "..") != 0;
}

std::string loginName()
{
    if (const char* name = std::getenv("LOGNAME"); usableLogin(name))
        return name;
    if (const char* name = getlogin(); usableLogin(name))
        return name;
    // Without a login session (a service, a job started by cron) the account of the effective
    // user names the directory, so that such users do not share one.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    // The entry's strings lie in the text buffer, so the name must be copied into the returned
    // string before this function ends.
    if (getpwuid_r(geteuid(), &entry, text.data(), text.size(), &found) == 0 && found != nullptr
        && usableLogin(found->pw_name))
        return found->pw_name;
    return "unknown";
}

unsigned int writeInto(char* buffer, const std::string& text)
{
    // Copies the terminator too, so the caller must have made sure of text.size() + 1 bytes; the
    // returned length leaves it out.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<unsigned int>(text.size());
}

// An existing directory that must be a real directory of ours; access by others is taken away.
bool acceptOwnDirectory(const std::string& path)
{
    struct stat info{};
    // lstat looks at a symbolic link itself, so a link to a directory fails the directory test
    // below.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        errno = S_ISDIR(info.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    // Mode 0755 leaves 055 under the mask and is cut to 0700; a directory without group or other
    // bits needs no chmod.
    return (info.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

} // namespace

bool ensurePrivateDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && acceptOwnDirectory(path);
}

bool checkPrivateDirectory(const std::string& path)
{
    struct stat info{};
    // A missing directory passes, since there is nothing to object to; unlike
    // ensurePrivateDirectory, this makes none.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return acceptOwnDirectory(path);
}

unsigned int GetTempPath(unsigned int size, char* buffer)
{
    if (buffer == nullptr)
        return 0;
    if (size <= 10) {
        if (size > 0)
            buffer[0] = '\0';
        return 0;
    }
    const std::string base = "/var/tmp/";
    const std::string login = loginName();
    // The full result is the login plus 13 characters and a terminator. A 5-letter login thus gets
    // plain /var/tmp/ for sizes up to 19, and its own directory from 20.
    if (size <= login.size() + 14)
        return writeInto(buffer, base);
    const std::string directory = base + "vl-" + login;
    // A directory that cannot be had gives an empty text and 0, not the shared base that a small
    // buffer gets.
    if (!ensurePrivateDirectory(directory)) {
        buffer[0] = '\0';
        return 0;
    }
    return writeInto(buffer, directory + "/");
}

int GetProfilePath(const char* fileName, char* buffer, const char* application, unsigned int size)
{
    const char* home = std::getenv("HOME");
    if (fileName == nullptr || buffer == nullptr || application == nullptr || home == nullptr || *home == '\0')
        return 0;
    const std::string directory = std::string(home) + "/." + application;
    const std::string path = directory + "/" + fileName;
    // Equal sizes fail too, because the terminator needs a byte; every return of 0 leaves the
    // buffer untouched.
    if (path.size() >= size)
        return 0;
    // The outcome is not looked at, so a result of 1 means that the path fitted, not that the
    // directory exists.
    CreateDirectoryA(directory.c_str());
    writeInto(buffer, path);
    return 1;
}
