#include "Components/File/LinuxFileIO.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "Components/File/Descriptor.h"
#include "Components/File/HandleTransfers.h"
#include "Components/File/LinuxFileUtils.h"
#include "Components/File/LockMap.h"
#include "Components/File/ShareMap.h"
#include "jutl/Mutex.h"
#include "jutl/Synchronized.h"
#include "platform/process/Descriptors.h"

namespace {

constexpr mode_t NewFileMode = 0644;
constexpr mode_t NewDirectoryMode = 0755;
constexpr size_t CopyChunk = 32000;
constexpr size_t CurrentDirSize = 1024;
constexpr int CreateAttempts = 3;

thread_local unsigned int t_winError = 0;

// The path's descriptor (DrivePath::open); a path that leads out of its drive sets code 161.
int reach(DrivePath const& path, int flags, mode_t mode = 0)
{
    int fd = path.open(flags, mode);
    if (fd < 0 && errno == EXDEV)
        t_winError = WinError::BadPathName;
    return fd;
}

// The directory that holds the path's last entry, and the entry's name; codes as reach.
int reachParent(DrivePath const& path, std::string& name)
{
    int fd = path.openParent(name);
    if (fd < 0 && errno == EXDEV)
        t_winError = WinError::BadPathName;
    return fd;
}

bool statPath(DrivePath const& path, struct stat& status)
{
    Descriptor file(reach(path, O_PATH));
    return file && fstat(file.get(), &status) == 0;
}

bool isServable(struct stat const& status)
{
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

// Every open of a host's path: without waiting (for a FIFO's other end, a device's carrier) and
// without ever taking a terminal. Only regular files and directories off the pseudo file
// systems are served; anything else is refused with EACCES (code 5), also a FIFO or socket
// whose open fails at once. A regular file is blocking again once it is open.
int openServable(DrivePath const& path, int flags, mode_t mode)
{
    int fd = reach(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    struct stat status;
    if (fd < 0) {
        if (errno == ENXIO) {
            Descriptor look(path.open(O_PATH));
            bool refused = look ? fstat(look.get(), &status) == 0 && !isServable(status) : errno == EACCES;
            errno = refused ? EACCES : ENXIO;
        }
        return -1;
    }
    if (fstat(fd, &status) != 0 || !isServable(status)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    if (S_ISREG(status.st_mode)) {
        int now = fcntl(fd, F_GETFL);
        if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

// Opens an existing file as any open does, following links; creates a missing one only with
// O_EXCL, which never follows a link that stands in its place (a dangling link reports EEXIST).
int openOrCreate(DrivePath const& path, int flags, int existingFlags, mode_t mode)
{
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        int fd = openServable(path, flags | existingFlags, 0);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = openServable(path, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int openWithDisposition(DrivePath const& path, int flags, unsigned int disposition)
{
    switch (disposition) {
    case CreationDisposition::CreateNew:
        return openServable(path, flags | O_CREAT | O_EXCL, NewFileMode);
    case CreationDisposition::CreateAlways:
        return openOrCreate(path, flags, O_TRUNC, NewFileMode);
    case CreationDisposition::OpenAlways:
        return openOrCreate(path, flags, 0, NewFileMode);
    case CreationDisposition::TruncateExisting:
        return openServable(path, flags | O_TRUNC, 0);
    default:
        return openServable(path, flags, 0);
    }
}

// Read and write access opens a directory for reading: the open that names a directory for
// writing fails with EISDIR and is made again read-only, so that the path is resolved once for
// every other file.
int openForAccess(DrivePath const& path, unsigned int access, unsigned int disposition)
{
    bool read = (access & ShareMap::AccessRead) != 0;
    bool write = (access & ShareMap::AccessWrite) != 0;
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    int fd = openWithDisposition(path, flags | O_CLOEXEC, disposition);
    if (fd < 0 && errno == EISDIR && read && write)
        fd = openWithDisposition(path, O_RDONLY | O_CLOEXEC, disposition);
    return fd;
}

bool sameFile(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// ---- error codes ----

unsigned int Linux_WinErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return WinError::FileNotFound;
    case EINTR:
    case EIO:
    case ENXIO:
        return WinError::GeneralFailure;
    case EBADF:
    case ESPIPE:
    case EPIPE:
        return WinError::InvalidHandle;
    case ENOMEM:
        return WinError::OutOfMemory;
    case EFAULT:
        return WinError::InvalidAddress;
    case EEXIST:
        return WinError::AlreadyExists;
    case ENODEV:
        return WinError::NotReady;
    case ENOTDIR:
        return WinError::BadPathName;
    case EISDIR:
        return WinError::WriteFault;
    case ENFILE:
    case EMFILE:
        return WinError::TooManyOpenFiles;
    case ENOSPC:
        return WinError::DiskFull;
    case EAGAIN:
        return WinError::LockViolation;
    case ELOOP:
        return WinError::TooManyLinks;
    case ENAMETOOLONG:
        return WinError::BufferOverflow;
    case ENOSYS:
        return WinError::InvalidDrive;
    default:
        return WinError::AccessDenied;
    }
}

unsigned int Linux_GetLastError()
{
    unsigned int code = t_winError != 0 ? t_winError : Linux_WinErrorFromErrno(errno);
    t_winError = 0;
    return code;
}

void Linux_SetLinuxError()
{
    t_winError = Linux_WinErrorFromErrno(errno);
}

void Linux_SetWinError(unsigned int code)
{
    t_winError = code;
}

// ---- handles ----

int Linux_Open(DrivePath const& drivePath, unsigned int access, unsigned int share, unsigned int disposition)
{
    std::string const& path = drivePath.text();
    share &= ~ShareMap::ShareDelete;
    ShareMap& shares = ShareMap::Instance();
    auto refused = [&] {
        return shares.HasShareLock(path) && !shares.CheckShareAccess(access, share, ShareMap::NoDescriptor, path, false);
    };
    {
        Synchronized lock(HandleLock());
        if (refused()) {
            t_winError = WinError::SharingViolation;
            return -1;
        }
    }
    int fd = openForAccess(drivePath, access, disposition);
    if (fd < 0)
        return fd;
    Synchronized lock(HandleLock());
    // Another handle may have been opened on the path while this open ran: check again.
    if (refused() || !shares.AddShareLock(fd, path, share, access)) {
        close(fd);
        t_winError = WinError::SharingViolation;
        return -1;
    }
    LockMap::Instance().AddHandle(fd, path);
    return fd;
}

int Linux_Close(int fd)
{
    {
        Synchronized lock(HandleLock());
        if (fd == 0 && !IsHandle(fd))
            return 0;
        if (!CheckHandle(fd))
            return -1;
        ShareMap::Instance().RemoveShareLock(fd);
        LockMap::Instance().RemoveHandle(fd);
        // A transfer still runs on the descriptor: the last one closes it.
        if (CloseAfterTransfers(fd))
            return 0;
    }
    // The number is free for reuse once closed; nothing names it in the tables any more.
    return close(fd);
}

int Linux_Read(int fd, std::vector<unsigned char>& buffer, int count)
{
    return ReadTransfer(fd, buffer, count, CurrentPosition);
}

int Linux_ReadAt(int fd, std::vector<unsigned char>& buffer, int count, int64_t offset)
{
    return offset != CurrentPosition ? ReadTransfer(fd, buffer, count, offset) : (errno = EINVAL, -1);
}

int Linux_ReadableBytes(int fd, int count)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return -1;
    struct stat status;
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    if (fstat(fd, &status) != 0)
        return -1;
    SettlePosition(fd);
    // As a read of it would: a directory gives no bytes.
    if (!S_ISREG(status.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    int64_t position = PositionOf(fd);
    int64_t rest = std::max<int64_t>(status.st_size - position, 0);
    int readable = static_cast<int>(std::min<int64_t>(rest, count));
    if (!LockMap::Instance().CanRead(fd, position, readable)) {
        t_winError = WinError::LockViolation;
        return -1;
    }
    return readable;
}

int Linux_Write(int fd, unsigned char const* data, int count)
{
    return WriteTransfer(fd, data, count, CurrentPosition);
}

int Linux_WriteAt(int fd, unsigned char const* data, int count, int64_t offset)
{
    return offset != CurrentPosition ? WriteTransfer(fd, data, count, offset) : (errno = EINVAL, -1);
}

int64_t Linux_Seek(int fd, int64_t offset, int whence)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return -1;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        errno = EINVAL;
        return -1;
    }
    SettlePosition(fd);
    return lseek(fd, offset, whence);
}

int64_t Linux_GetFileSize(int fd)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0)
        return -1;
    return status.st_size;
}

bool Linux_GetFileInfo(int fd, RDFILE_ATTRIBUTE_DATA* attributes, uint32_t& links, uint64_t& fileIndex)
{
    links = 0;
    fileIndex = 0;
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return false;
    struct stat status;
    if (fstat(fd, &status) != 0)
        return false;
    if (attributes != nullptr)
        LinuxAttribToRDAttrib(*attributes, status);
    links = status.st_nlink == 0 ? 1 : static_cast<uint32_t>(status.st_nlink);
    fileIndex = status.st_ino;
    return true;
}

bool Linux_SetEOF(int fd)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return false;
    SettlePosition(fd);
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        return false;
    off_t end = lseek(fd, 0, SEEK_END);
    bool ok = end >= 0 && (end == position || ftruncate(fd, position) == 0);
    int error = errno;
    if (lseek(fd, position, SEEK_SET) != position)
        return false;
    errno = error;
    return ok;
}

int Linux_GetFileType(int fd)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return 0;
    struct stat status;
    if (fstat(fd, &status) != 0)
        return 0;
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))
        return 1;
    return S_ISCHR(status.st_mode) ? 2 : 0;
}

bool Linux_LockFile(int fd, int64_t offset, int64_t length)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return false;
    if (LockMap::Instance().SetLock(fd, offset, length))
        return true;
    t_winError = WinError::LockViolation;
    return false;
}

bool Linux_UnLockFile(int fd, int64_t offset, int64_t length)
{
    Synchronized lock(HandleLock());
    if (!CheckHandle(fd))
        return false;
    if (LockMap::Instance().RemoveLock(fd, offset, length))
        return true;
    t_winError = WinError::NotLocked;
    return false;
}

// ---- paths ----

namespace {

// chmod of the file that an O_PATH descriptor holds: fchmodat2 on the descriptor itself where
// the kernel has it, else through the descriptor's own entry in /proc/self/fd, which names
// exactly that file.
bool changeMode(int fd, mode_t mode)
{
#ifndef SYS_fchmodat2
    constexpr long SYS_fchmodat2 = 452;
#endif
    if (syscall(SYS_fchmodat2, fd, "", mode, AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOSYS && errno != EINVAL)
        return false;
    return chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode) == 0;
}

// The directory for a walk with FindNextFile; FindClose closes it.
DIR* openWalk(int directory)
{
    int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* walk = fd < 0 ? nullptr : fdopendir(fd);
    if (fd >= 0 && walk == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return walk;
}

}  // namespace

bool Linux_GetFileAttributes(DrivePath const& path, RDFILE_ATTRIBUTE_DATA* attributes)
{
    struct stat status;
    if (!statPath(path, status))
        return false;
    if (attributes != nullptr)
        LinuxAttribToRDAttrib(*attributes, status);
    return true;
}

bool Linux_SetFileAttributes(DrivePath const& path, uint32_t attributes)
{
    Descriptor file(reach(path, O_PATH));
    struct stat status;
    if (!file || fstat(file.get(), &status) != 0)
        return false;
    mode_t mode = status.st_mode & 07777;
    if (attributes & RDFileAttributes::ReadOnly)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= S_IWUSR;
    if (attributes & RDFileAttributes::System)
        mode &= ~static_cast<mode_t>(0444);
    else
        mode |= S_IRUSR;
    return changeMode(file.get(), mode);
}

bool Linux_SetFileTime(DrivePath const& path, struct tm const*, struct tm const* lastAccess,
                       struct tm const* lastWrite)
{
    Descriptor file(reach(path, O_PATH));
    struct stat status;
    if (!file || fstat(file.get(), &status) != 0)
        return false;
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    for (int i = 0; i < 2; ++i) {
        struct tm const* given = i == 0 ? lastAccess : lastWrite;
        if (given == nullptr)
            continue;
        struct tm utc = *given;
        times[i].tv_sec = timegm(&utc);
        times[i].tv_nsec = 0;
    }
    return utimensat(file.get(), "", times, AT_EMPTY_PATH) == 0;
}

bool Linux_DeleteFile(DrivePath const& path)
{
    std::string name;
    Descriptor directory(reachParent(path, name));
    if (!directory)
        return false;
    // As remove does: a file, or else an empty directory.
    if (unlinkat(directory.get(), name.c_str(), 0) == 0)
        return true;
    return errno == EISDIR && unlinkat(directory.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool Linux_CreateDirectory(DrivePath const& path)
{
    std::string name;
    Descriptor directory(reachParent(path, name));
    return directory && mkdirat(directory.get(), name.c_str(), NewDirectoryMode) == 0;
}

bool Linux_RemoveDirectory(DrivePath const& path)
{
    std::string name;
    Descriptor directory(reachParent(path, name));
    return directory && unlinkat(directory.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

namespace {

// Copies everything from in to out; false when a read, a write or the closing of out fails.
bool copyContent(Descriptor& in, Descriptor& out)
{
    std::vector<unsigned char> chunk(CopyChunk);
    for (;;) {
        ssize_t n = read(in.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!writeAll(out.get(), chunk.data(), static_cast<size_t>(n)))
            return false;
    }
    return out.closeNow();
}

// Removes what a failed copy left at the destination, when that is still the regular file the
// copy wrote; errno is kept for the caller.
void removePartialCopy(DrivePath const& destination, struct stat const& written)
{
    int error = errno;
    std::string name;
    Descriptor directory(destination.openParent(name));
    struct stat now;
    if (S_ISREG(written.st_mode) && directory &&
        fstatat(directory.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, written))
        unlinkat(directory.get(), name.c_str(), 0);
    errno = error;
}

}  // namespace

bool Linux_CopyFile(DrivePath const& source, DrivePath const& destination, bool failIfExists)
{
    Descriptor in(openServable(source, O_RDONLY | O_CLOEXEC, 0));
    struct stat from;
    if (!in || fstat(in.get(), &from) != 0)
        return false;
    if (S_ISDIR(from.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // The permission bits only: a copy never carries set-user-id, set-group-id or sticky bits.
    mode_t mode = from.st_mode & 0777;
    int flags = O_WRONLY | O_CLOEXEC;
    Descriptor out(failIfExists ? openServable(destination, flags | O_CREAT | O_EXCL, mode)
                                : openOrCreate(destination, flags, 0, mode));
    struct stat to;
    if (!out || fstat(out.get(), &to) != 0)
        return false;
    if (sameFile(from, to)) {
        t_winError = WinError::SharingViolation;
        return false;
    }
    if ((S_ISREG(to.st_mode) && ftruncate(out.get(), 0) != 0) || !copyContent(in, out)) {
        removePartialCopy(destination, to);
        return false;
    }
    return true;
}

bool MoveFolder(DrivePath const& source, DrivePath const& destination, bool failIfExists)
{
    Descriptor from(reach(source, O_PATH | O_DIRECTORY));
    if (!from)
        return false;
    if (!Linux_CreateDirectory(destination) && failIfExists)
        return false;
    DIR* directory = openWalk(from.get());
    if (directory == nullptr)
        return false;
    bool moved = true;
    while (dirent* entry = FindNextFile(directory, "*")) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        DrivePath entryPath = source.child(name);
        if (!Linux_CopyFile(entryPath, destination.child(name), failIfExists) || !Linux_DeleteFile(entryPath)) {
            moved = false;
            break;
        }
    }
    FindClose(directory);
    if (moved)
        Linux_RemoveDirectory(source);
    return moved;
}

bool Linux_MoveFile(DrivePath const& source, DrivePath const& destination, unsigned int flags)
{
    bool replace = (flags & 0x01) != 0;
    std::string fromName;
    std::string toName;
    Descriptor fromDirectory(reachParent(source, fromName));
    if (!fromDirectory)
        return false;
    Descriptor toDirectory(reachParent(destination, toName));
    if (!toDirectory)
        return false;
    struct stat status;
    if (replace || fstatat(toDirectory.get(), toName.c_str(), &status, 0) != 0) {
        if (renameat(fromDirectory.get(), fromName.c_str(), toDirectory.get(), toName.c_str()) == 0)
            return true;
        perror("Linux_MoveFile: rename Failed");
    }
    // A symbolic link is moved by rename only: the copy below would carry what it points to.
    if (fstatat(fromDirectory.get(), fromName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return false;
    if (source.text().find('/') == std::string::npos)
        return false;
    if (statPath(source, status) && !S_ISDIR(status.st_mode)) {
        if (!Linux_CopyFile(source, destination, !replace))
            return false;
        return Linux_DeleteFile(source);
    }
    return MoveFolder(source, destination, !replace);
}

bool Linux_GetCompressedFileSize(DrivePath const& path, uint64_t& size)
{
    size = 0;
    struct stat status;
    if (!statPath(path, status))
        return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

namespace {

bool volumeOf(DrivePath const& path, struct statvfs& info)
{
    Descriptor file(reach(path, O_PATH));
    return file && fstatvfs(file.get(), &info) == 0;
}

}  // namespace

// Block counts of statvfs are in units of the fragment size f_frsize, which is what a sector
// and the byte totals are measured in.
bool Linux_GetDiskFreeSpace(DrivePath const& path, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                            uint32_t& freeClusters, uint32_t& totalClusters)
{
    struct statvfs info;
    if (!volumeOf(path, info))
        return false;
    sectorsPerCluster = 1;
    bytesPerSector = static_cast<uint32_t>(info.f_frsize);
    freeClusters = static_cast<uint32_t>(info.f_bfree);
    totalClusters = static_cast<uint32_t>(info.f_blocks);
    return true;
}

bool Linux_GetDiskFreeSpaceEx(DrivePath const& path, uint64_t& bytesAvailable, uint64_t& totalBytes,
                              uint64_t& freeBytes)
{
    struct statvfs info;
    if (!volumeOf(path, info))
        return false;
    uint64_t unit = static_cast<uint64_t>(info.f_frsize);
    bytesAvailable = static_cast<uint64_t>(info.f_bavail) * unit;
    totalBytes = static_cast<uint64_t>(info.f_blocks) * unit;
    freeBytes = static_cast<uint64_t>(info.f_bfree) * unit;
    return true;
}

namespace {

// What a listing shows of one entry of a searched directory. A link is shown as what it leads
// to only while that lies beneath the drive; a link that leads out of the drive, or nowhere, is
// shown from its own record as a plain entry, the same whether or not its target exists, so a
// listing tells the host nothing about anything outside the drive.
bool entryStatus(int directory, DrivePath const& entry, std::string const& name, struct stat& status)
{
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISLNK(status.st_mode))
        return true;
    Descriptor target(entry.open(O_PATH));
    struct stat reached;
    if (target && fstat(target.get(), &reached) == 0)
        status = reached;
    return true;
}

}  // namespace

// The search's directory is the one that holds the path's last entry, reached as for any
// other operation on that entry; the entries are looked at by name within it.
bool Linux_GetFindFileObject(char const*, DrivePath const& path, bool, std::unique_ptr<FindFileObject>& result)
{
    std::string directory;
    if (!GetFindDir(directory, path.text())) {
        errno = ENOENT;
        return false;
    }
    std::string pattern;
    GetFindPattern(pattern, path.text());
    std::string last;
    Descriptor held(reachParent(path, last));
    DIR* walk = held ? openWalk(held.get()) : nullptr;
    if (walk == nullptr)
        return false;
    result = std::make_unique<FindFileObject>();
    bool matched = false;
    while (dirent* entry = FindNextFile(walk, pattern)) {
        matched = true;
        std::string name = entry->d_name;
        struct stat status;
        if (!entryStatus(dirfd(walk), path.sibling(name), name, status))
            continue;
        RDFILE_ATTRIBUTE_DATA attributes;
        LinuxAttribToRDAttrib(attributes, status);
        if (name[0] == '.')
            attributes.attributes |= RDFileAttributes::Hidden;
        result->Add(std::make_unique<LinuxFindFileData>(attributes, name.c_str(), ""));
    }
    FindClose(walk);
    if (!matched) {
        t_winError = WinError::FileNotFound;
        return false;
    }
    return true;
}

int Linux_SearchPath(std::string const& directories, std::string const& fileName, std::string& output)
{
    int index = 0;
    size_t start = 0;
    while (start < directories.size()) {
        size_t end = directories.find(';', start);
        if (end == std::string::npos)
            end = directories.size();
        std::string directory = directories.substr(start, end - start);
        start = end + 1;
        if (directory.empty())
            continue;
        if (DIR* walk = FindFirstFile(directory)) {
            bool found = FindNextFile(walk, fileName) != nullptr;
            FindClose(walk);
            if (found) {
                output = directory + fileName;
                return index;
            }
        }
        ++index;
    }
    return -1;
}

int Linux_GetShortPathName(std::string const& fullPath, char* shortPath, int size)
{
    int length = static_cast<int>(std::min(fullPath.size(), static_cast<size_t>(INT_MAX - 1)));
    if (shortPath == nullptr || length >= size)
        return length + 1;
    std::copy_n(fullPath.c_str(), length + 1, shortPath);
    return length;
}

bool Linux_SetCurrentDir(DrivePath const& path)
{
    Descriptor directory(reach(path, O_PATH | O_DIRECTORY));
    return directory && fchdir(directory.get()) == 0;
}

bool Linux_GetCurrentDir(std::string& out)
{
    char buffer[CurrentDirSize];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return false;
    out = buffer;
    return true;
}

bool Linux_GetBinaryType(std::string const& path, unsigned int& type)
{
    type = 0;
    if (path.size() < 5)
        return false;
    char const* ending = path.c_str() + path.size() - 4;
    if (strcasecmp(ending, ".exe") == 0)
        type = BinaryType::Exe;
    else if (strcasecmp(ending, ".com") == 0)
        type = BinaryType::Com;
    else if (strcasecmp(ending, ".pif") == 0)
        type = BinaryType::Pif;
    else
        return false;
    return true;
}
