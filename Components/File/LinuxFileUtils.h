#pragma once
// Path and attribute helpers of the POSIX file layer: attribute records from file status,
// the access test behind them, calendar-time conversion, path parts and directory walks.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "Components/File/RDFileRecords.h"

// Fills an attribute record from a file's status: a file the user may read and write is only
// "archive"; otherwise directory, read-only (not writable) and system (not readable) bits.
// Times are UTC.
void LinuxAttribToRDAttrib(RDFILE_ATTRIBUTE_DATA& attributes, struct stat const& status);

// Who asks for access: a user id, the effective group id and the supplementary groups.
struct AccessIdentity {
    uid_t uid;
    gid_t group;
    std::vector<gid_t> groups;

    // The calling process: its real user id, effective group id and supplementary groups.
    static AccessIdentity ofProcess();
};

// Whether the identity (the calling process unless given) may write (kind 2) or read (kind 4)
// a file with that owner, group and mode, by the "others", then owner, then group bits; the
// group bits count for the effective group as for the supplementary ones, which need not list
// it. Any other kind is false.
bool HasFileAccess(uid_t uid, gid_t gid, mode_t mode, int kind);
bool HasFileAccess(uid_t uid, gid_t gid, mode_t mode, int kind, AccessIdentity const& identity);
constexpr int AccessKindWrite = 2;
constexpr int AccessKindRead = 4;

// Calendar record to and from the broken-down time; the other fields of tm are zero.
void RDFileTimeToLinuxTime(struct tm& out, RDFILETIME const& time);
void LinuxTimeToRDFileTime(RDFILETIME& out, struct tm const& time);

// The directory, a "/" unless it ends with one, and the file name.
std::string MakeFileName(std::string const& directory, std::string const& fileName);
bool IsPathDir(std::string const& path);
bool DoesPathExist(std::string const& path);
// The path without one trailing "/" when that names a directory, else the part before its last
// "/" ("/" when that is the first character); false for an empty path or one without "/".
bool GetDirectoryPath(std::string& out, std::string const& path);
// The part after the last "/" of an existing path that is not a directory; else empty, false.
bool GetFileName(std::string& out, std::string const& path);
// The directory and the pattern of a search path such as /dir/*.txt: one trailing "/" is
// dropped; the directory is cut at the last "/" ("/" when that is the first character; false
// without "/"); the pattern is what follows ("*.*" and nothing become "*").
bool GetFindDir(std::string& out, std::string const& path);
void GetFindPattern(std::string& out, std::string const& path);

// Directory walks: the next entry whose name matches the pattern (fnmatch without flags), or
// null at the end.
DIR* FindFirstFile(std::string const& directory);
dirent* FindNextFile(DIR* directory, std::string const& pattern);
void FindClose(DIR* directory);

