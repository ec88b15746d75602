#include "Components/File/LinuxFileUtils.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct AccessBits {
    mode_t others, owner, group;
};

void toRecord(RDFILETIME& out, time_t seconds)
{
    struct tm broken = {};
    if (gmtime_r(&seconds, &broken) == nullptr) {
        out = RDFILETIME();
        return;
    }
    LinuxTimeToRDFileTime(out, broken);
}

std::string withoutTrailingSlash(std::string const& path)
{
    if (!path.empty() && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

// The part before the last "/", "/" when that is the first character; false without "/".
bool directoryPart(std::string& out, std::string const& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    out = slash == 0 ? std::string("/") : path.substr(0, slash);
    return true;
}

}  // namespace

AccessIdentity AccessIdentity::ofProcess()
{
    AccessIdentity identity{getuid(), getegid(), {}};
    int count = getgroups(0, nullptr);
    if (count > 0) {
        identity.groups.resize(static_cast<size_t>(count));
        count = getgroups(count, identity.groups.data());
        identity.groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    }
    return identity;
}

bool HasFileAccess(uid_t uid, gid_t gid, mode_t mode, int kind)
{
    return HasFileAccess(uid, gid, mode, kind, AccessIdentity::ofProcess());
}

bool HasFileAccess(uid_t uid, gid_t gid, mode_t mode, int kind, AccessIdentity const& identity)
{
    AccessBits bits;
    if (kind == AccessKindWrite)
        bits = {S_IWOTH, S_IWUSR, S_IWGRP};
    else if (kind == AccessKindRead)
        bits = {S_IROTH, S_IRUSR, S_IRGRP};
    else
        return false;
    if (mode & bits.others)
        return true;
    bool allowed = false;
    if (mode & bits.owner)
        allowed = identity.uid == uid;
    if (!allowed && (mode & bits.group)) {
        allowed = identity.group == gid ||
                  std::find(identity.groups.begin(), identity.groups.end(), gid) != identity.groups.end();
    }
    return allowed;
}

void LinuxAttribToRDAttrib(RDFILE_ATTRIBUTE_DATA& attributes, struct stat const& status)
{
    AccessIdentity identity = AccessIdentity::ofProcess();
    bool writable = HasFileAccess(status.st_uid, status.st_gid, status.st_mode, AccessKindWrite, identity);
    bool readable = HasFileAccess(status.st_uid, status.st_gid, status.st_mode, AccessKindRead, identity);
    bool directory = S_ISDIR(status.st_mode);
    if (!directory && writable && readable) {
        attributes.attributes = RDFileAttributes::Archive;
    } else {
        attributes.attributes = (directory ? RDFileAttributes::Directory : 0) |
                                (writable ? 0 : RDFileAttributes::ReadOnly) | (readable ? 0 : RDFileAttributes::System);
    }
    attributes.size = directory ? 0 : static_cast<int64_t>(status.st_size);
    toRecord(attributes.creationTime, status.st_ctime);
    toRecord(attributes.lastAccessTime, status.st_atime);
    toRecord(attributes.lastWriteTime, status.st_mtime);
}

void RDFileTimeToLinuxTime(struct tm& out, RDFILETIME const& time)
{
    out = {};
    out.tm_year = time.year - 1900;
    out.tm_mon = time.month - 1;
    out.tm_wday = time.dayOfWeek;
    out.tm_mday = time.day;
    out.tm_hour = time.hour;
    out.tm_min = time.minute;
    out.tm_sec = time.second;
}

void LinuxTimeToRDFileTime(RDFILETIME& out, struct tm const& time)
{
    out.year = static_cast<uint16_t>(time.tm_year + 1900);
    out.month = static_cast<uint16_t>(time.tm_mon + 1);
    out.dayOfWeek = static_cast<uint16_t>(time.tm_wday);
    out.day = static_cast<uint16_t>(time.tm_mday);
    out.hour = static_cast<uint16_t>(time.tm_hour);
    out.minute = static_cast<uint16_t>(time.tm_min);
    out.second = static_cast<uint16_t>(time.tm_sec);
    out.milliseconds = 0;
}

std::string MakeFileName(std::string const& directory, std::string const& fileName)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + fileName;
    return directory + "/" + fileName;
}

bool IsPathDir(std::string const& path)
{
    struct stat status;
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool DoesPathExist(std::string const& path)
{
    struct stat status;
    return !path.empty() && stat(path.c_str(), &status) == 0;
}

bool GetDirectoryPath(std::string& out, std::string const& path)
{
    if (path.empty() || path.find('/') == std::string::npos)
        return false;
    std::string trimmed = withoutTrailingSlash(path);
    if (IsPathDir(trimmed)) {
        out = trimmed;
        return true;
    }
    return directoryPart(out, trimmed);
}

bool GetFileName(std::string& out, std::string const& path)
{
    out.clear();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || !DoesPathExist(path) || IsPathDir(path))
        return false;
    out = path.substr(slash + 1);
    return true;
}

bool GetFindDir(std::string& out, std::string const& path)
{
    return directoryPart(out, withoutTrailingSlash(path));
}

void GetFindPattern(std::string& out, std::string const& path)
{
    std::string trimmed = withoutTrailingSlash(path);
    size_t slash = trimmed.rfind('/');
    out = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (out.empty() || out == "*.*")
        out.assign(1, '*');
}

DIR* FindFirstFile(std::string const& directory)
{
    return opendir(directory.c_str());
}

dirent* FindNextFile(DIR* directory, std::string const& pattern)
{
    while (dirent* entry = readdir(directory)) {
        if (fnmatch(pattern.c_str(), entry->d_name, 0) == 0)
            return entry;
    }
    return nullptr;
}

void FindClose(DIR* directory)
{
    closedir(directory);
}
