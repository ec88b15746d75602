#include "Components/File/LinuxFileIOClient.h"

#include <atomic>
#include <cerrno>
#include <climits>

#include "Components/File/HostText.h"
#include "Components/File/LinuxDriveMap.h"
#include "Components/File/LinuxFileIO.h"
#include "Components/File/LinuxFileUtils.h"
#include "Components/File/PseudoFileSystem.h"

namespace {

constexpr int ShortPathBufferSize = 1032;
constexpr int DriveVolumeNameSize = RDFILEIO_DRIVE_INFORMATION::VolumeNameLength;
constexpr int DriveFileSystemNameSize = RDFILEIO_DRIVE_INFORMATION::FileSystemNameLength;

std::atomic<uint64_t> g_nextSearchHandle{LinuxFileIOClient::FirstSearchHandle};

// The descriptor a handle holds; -1, which no table knows, for a value beyond descriptors.
int descriptorOf(RDFileHandle handle)
{
    return handle <= static_cast<RDFileHandle>(INT_MAX) ? static_cast<int>(handle) : -1;
}

std::optional<struct tm> brokenDown(RDFILETIME const* time)
{
    if (time == nullptr)
        return std::nullopt;
    struct tm broken;
    RDFileTimeToLinuxTime(broken, *time);
    return broken;
}

uint32_t byteCount(int result)
{
    return result < 0 ? 0 : static_cast<uint32_t>(result);
}

}  // namespace

LinuxFileIOClient::LinuxFileIOClient(LinuxDriveMap& drives) : m_drives(drives) {}

unsigned int LinuxFileIOClient::getLastError()
{
    return Linux_GetLastError();
}

std::optional<DrivePath> LinuxFileIOClient::posixPath(wchar_t const* path)
{
    std::optional<std::string> posix = m_drives.ConvertToUnix(path);
    if (!posix) {
        bool mapped = path != nullptr && m_drives.DriveLetterToIndex(path[0]) >= 0;
        Linux_SetWinError(mapped ? WinError::BadPathName : WinError::InvalidDrive);
        return std::nullopt;
    }
    return DrivePath(m_drives.GetLinuxRootDir(path), *posix);
}

std::optional<DrivePath> LinuxFileIOClient::reachablePath(wchar_t const* path)
{
    std::optional<DrivePath> posix = posixPath(path);
    if (posix && !posix->reachable(FinalComponent::Follow)) {
        Linux_SetWinError(errno == EXDEV ? WinError::BadPathName : Linux_WinErrorFromErrno(errno));
        return std::nullopt;
    }
    return posix;
}

template <typename Operation>
bool LinuxFileIOClient::pathOp(wchar_t const* path, Operation operation)
{
    std::optional<DrivePath> posix = posixPath(path);
    return posix && operation(*posix);
}

// ---- handles ----

bool LinuxFileIOClient::open(wchar_t const* path, unsigned int access, unsigned int share, unsigned int disposition,
                             unsigned int, RDFILE_ATTRIBUTE_DATA* attributes, RDFileHandle& handle)
{
    std::optional<DrivePath> posix = posixPath(path);
    if (!posix)
        return false;
    int fd = Linux_Open(*posix, access, share, disposition);
    if (fd < 0)
        return false;
    if (attributes != nullptr) {
        // The attributes of the file that was opened; a handle whose attributes cannot be given
        // is closed again, since the host never learns of it.
        uint32_t links = 0;
        uint64_t index = 0;
        if (!Linux_GetFileInfo(fd, attributes, links, index)) {
            unsigned int code = Linux_GetLastError();
            Linux_Close(fd);
            Linux_SetWinError(code);
            return false;
        }
    }
    handle = static_cast<RDFileHandle>(fd);
    return true;
}

bool LinuxFileIOClient::close(RDFileHandle handle)
{
    return Linux_Close(descriptorOf(handle)) != -1;
}

bool LinuxFileIOClient::getFileInfo(RDFileHandle handle, RDFILE_ATTRIBUTE_DATA& attributes,
                                    uint32_t& volumeSerialNumber, uint32_t& links, uint64_t& fileIndex)
{
    volumeSerialNumber = VolumeSerialNumber;
    return Linux_GetFileInfo(descriptorOf(handle), &attributes, links, fileIndex);
}

bool LinuxFileIOClient::setEOF(RDFileHandle handle)
{
    return Linux_SetEOF(descriptorOf(handle));
}

bool LinuxFileIOClient::getFileSize(RDFileHandle handle, int64_t& size)
{
    size = Linux_GetFileSize(descriptorOf(handle));
    return size != -1;
}

bool LinuxFileIOClient::setFilePointer(RDFileHandle handle, int64_t distance, int method, int64_t& newPosition)
{
    newPosition = Linux_Seek(descriptorOf(handle), distance, method);
    return newPosition != -1;
}

bool LinuxFileIOClient::lockFile(RDFileHandle handle, int64_t offset, int64_t length)
{
    return Linux_LockFile(descriptorOf(handle), offset, length);
}

bool LinuxFileIOClient::unlockFile(RDFileHandle handle, int64_t offset, int64_t length)
{
    return Linux_UnLockFile(descriptorOf(handle), offset, length);
}

bool LinuxFileIOClient::seekTo(RDFileHandle handle, int64_t offset)
{
    int64_t position = 0;
    return setFilePointer(handle, offset, 0, position) && position == offset;
}

bool LinuxFileIOClient::read(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
                             int64_t offset, RDFILETIME*)
{
    int fd = descriptorOf(handle);
    int result = offset != -1 ? Linux_ReadAt(fd, buffer, count, offset) : Linux_Read(fd, buffer, count);
    bytesRead = byteCount(result);
    return result != -1;
}

bool LinuxFileIOClient::readableBytes(RDFileHandle handle, int count, int64_t offset, uint32_t& readable)
{
    readable = 0;
    if (offset != -1 && !seekTo(handle, offset))
        return false;
    int result = Linux_ReadableBytes(descriptorOf(handle), count);
    readable = byteCount(result);
    return result != -1;
}

bool LinuxFileIOClient::write(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten,
                              int64_t offset, RDFILETIME*)
{
    int fd = descriptorOf(handle);
    int result = offset != -1 ? Linux_WriteAt(fd, data, count, offset) : Linux_Write(fd, data, count);
    bytesWritten = byteCount(result);
    return result != -1;
}

bool LinuxFileIOClient::read(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
                             bool*)
{
    int result = Linux_Read(descriptorOf(handle), buffer, count);
    bytesRead = byteCount(result);
    return result != -1;
}

bool LinuxFileIOClient::write(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten,
                              bool*)
{
    int result = Linux_Write(descriptorOf(handle), data, count);
    bytesWritten = byteCount(result);
    return result != -1;
}

template <typename Transfer>
bool LinuxFileIOClient::atOffset(RDFileHandle handle, int64_t offset, bool useOffset, Transfer transfer)
{
    int64_t remembered = 0;
    bool landed = false;
    if (useOffset) {
        setFilePointer(handle, 0, 1, remembered);
        int64_t position = 0;
        landed = setFilePointer(handle, offset, 0, position) && position == offset;
    }
    bool transferred = transfer();
    if (landed && transferred) {
        int64_t back = 0;
        setFilePointer(handle, remembered, 0, back);
    }
    return useOffset && transferred;
}

bool LinuxFileIOClient::AsyncRead(RDFileHandle handle, std::vector<unsigned char>& buffer, int count,
                                  uint32_t& bytesRead, int64_t offset, bool useOffset, bool* flag)
{
    return atOffset(handle, offset, useOffset, [&] { return read(handle, buffer, count, bytesRead, flag); });
}

bool LinuxFileIOClient::AsyncWrite(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten,
                                   int64_t offset, bool useOffset, bool* flag)
{
    return atOffset(handle, offset, useOffset, [&] { return write(handle, data, count, bytesWritten, flag); });
}

bool LinuxFileIOClient::DownloadFile(RDFileHandle handle, std::vector<unsigned char>& buffer, int count,
                                     uint32_t& bytesRead)
{
    int64_t remembered = 0;
    if (!setFilePointer(handle, 0, 1, remembered))
        return false;
    int64_t position = 0;
    if (remembered > 0 && !setFilePointer(handle, 0, 0, position))
        return false;
    if (!read(handle, buffer, count, bytesRead, nullptr))
        return false;
    setFilePointer(handle, remembered, 0, position);
    return true;
}

bool LinuxFileIOClient::UploadFile(RDFileHandle handle, unsigned char const* data, int count, uint32_t&,
                                   int64_t position)
{
    int64_t start = 0;
    if (!setFilePointer(handle, 0, 0, start))
        return false;
    bool written = false;
    if (setEOF(handle) && data != nullptr) {
        uint32_t done = 0;
        if (!write(handle, data, count, done, nullptr) || done != static_cast<uint32_t>(count))
            return false;
        written = true;
    }
    int64_t moved = 0;
    setFilePointer(handle, position, 0, moved);
    return written;
}

int LinuxFileIOClient::getFileType(RDFileHandle handle)
{
    return Linux_GetFileType(descriptorOf(handle));
}

// ---- change notifications: not offered ----

bool LinuxFileIOClient::findFirstChangeNotification(wchar_t const*, bool, int, uint64_t&)
{
    return false;
}

bool LinuxFileIOClient::checkForChangeNotifications(uint64_t)
{
    return false;
}

bool LinuxFileIOClient::findNextChangeNotification(uint64_t)
{
    return false;
}

bool LinuxFileIOClient::findCloseChangeNotification(uint64_t)
{
    return false;
}

// ---- drives and volumes ----

bool LinuxFileIOClient::getVolumeName(wchar_t const* path, wchar_t* buffer, int size)
{
    return m_drives.GetVolumeName(path, buffer, size);
}

bool LinuxFileIOClient::getDriveType(wchar_t const* path, int& type)
{
    type = m_drives.GetDriveType(path);
    return true;
}

bool LinuxFileIOClient::getLogicalDrives(uint32_t& mask)
{
    mask = m_drives.GetLogicalDrives();
    return true;
}

bool LinuxFileIOClient::getVolumeSerialNumber(wchar_t const* path, uint32_t& serialNumber)
{
    serialNumber = m_drives.GetSerialNumber(path);
    return true;
}

bool LinuxFileIOClient::getMaxComponentLength(wchar_t const* path, uint32_t& length)
{
    length = m_drives.GetMaxComponentLength(path);
    return true;
}

bool LinuxFileIOClient::getFileSystemFlags(wchar_t const* path, uint32_t& flags)
{
    flags = m_drives.GetFileSystemFlags(path);
    return true;
}

bool LinuxFileIOClient::getFileSystemName(wchar_t const* path, wchar_t* buffer, int size)
{
    return m_drives.GetFileSystemName(path, buffer, size);
}

bool LinuxFileIOClient::getClientDrivesInfo(uint32_t& mask, std::vector<RDFILEIO_DRIVE_INFORMATION>& drives)
{
    drives.clear();
    getLogicalDrives(mask);
    if (GetDriveCount(mask) == 0)
        return false;
    for (int index = 0; index < LinuxDriveMap::DriveCount; ++index) {
        if ((mask & (1u << index)) == 0)
            continue;
        wchar_t const root[] = {static_cast<wchar_t>(L'A' + index), L':', L'\\', 0};
        RDFILEIO_DRIVE_INFORMATION& drive = drives.emplace_back();
        int type = 0;
        getDriveType(root, type);
        drive.driveType = static_cast<uint32_t>(type);
        getVolumeName(root, drive.volumeName, DriveVolumeNameSize);
        getVolumeSerialNumber(root, drive.serialNumber);
        getMaxComponentLength(root, drive.maxComponentLength);
        getFileSystemFlags(root, drive.fileSystemFlags);
        getFileSystemName(root, drive.fileSystemName, DriveFileSystemNameSize);
    }
    return true;
}

// ---- paths ----

bool LinuxFileIOClient::deleteFile(wchar_t const* path)
{
    return pathOp(
        path, [](DrivePath const& posix) { return Linux_DeleteFile(posix); });
}

bool LinuxFileIOClient::getCompressedFileSize(wchar_t const* path, uint32_t&, uint32_t&)
{
    if (!m_drives.ConvertToUnix(path))
        return true;
    std::optional<DrivePath> posix = posixPath(path);
    if (!posix)
        return false;
    uint64_t size = 0;
    return Linux_GetCompressedFileSize(*posix, size);
}

bool LinuxFileIOClient::getDiskFreeSpace(wchar_t const* path, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                                         uint32_t& freeClusters, uint32_t& totalClusters)
{
    return pathOp(path, [&](DrivePath const& posix) {
        return Linux_GetDiskFreeSpace(posix, sectorsPerCluster, bytesPerSector, freeClusters, totalClusters);
    });
}

bool LinuxFileIOClient::getDiskFreeSpaceEx(wchar_t const* path, uint64_t& bytesAvailable, uint64_t& totalBytes,
                                           uint64_t& freeBytes)
{
    return pathOp(path, [&](DrivePath const& posix) {
        return Linux_GetDiskFreeSpaceEx(posix, bytesAvailable, totalBytes, freeBytes);
    });
}

bool LinuxFileIOClient::getFileAttributes(wchar_t const* path, RDFILE_ATTRIBUTE_DATA& attributes)
{
    return pathOp(path, [&](DrivePath const& posix) { return Linux_GetFileAttributes(posix, &attributes); });
}

bool LinuxFileIOClient::removeDirectory(wchar_t const* path)
{
    return pathOp(
        path, [](DrivePath const& posix) { return Linux_RemoveDirectory(posix); });
}

bool LinuxFileIOClient::setFileAttributes(wchar_t const* path, uint32_t attributes)
{
    return pathOp(path, [attributes](DrivePath const& posix) { return Linux_SetFileAttributes(posix, attributes); });
}

bool LinuxFileIOClient::createDirectory(wchar_t const* path)
{
    return pathOp(
        path, [](DrivePath const& posix) { return Linux_CreateDirectory(posix); });
}

bool LinuxFileIOClient::copyFile(wchar_t const* source, wchar_t const* destination, bool failIfExists)
{
    std::optional<DrivePath> from = posixPath(source);
    std::optional<DrivePath> to = from ? posixPath(destination) : std::nullopt;
    return from && to && Linux_CopyFile(*from, *to, failIfExists);
}

bool LinuxFileIOClient::moveFile(wchar_t const* source, wchar_t const* destination, unsigned int flags)
{
    std::optional<DrivePath> from = posixPath(source);
    std::optional<DrivePath> to = from ? posixPath(destination) : std::nullopt;
    return from && to && Linux_MoveFile(*from, *to, flags);
}

bool LinuxFileIOClient::setFileTime(wchar_t const* path, RDFileHandle, RDFILETIME const* creation,
                                    RDFILETIME const* lastAccess, RDFILETIME const* lastWrite)
{
    std::optional<struct tm> created = brokenDown(creation);
    std::optional<struct tm> accessed = brokenDown(lastAccess);
    std::optional<struct tm> written = brokenDown(lastWrite);
    if (!m_drives.ConvertToUnix(path))
        return true;
    std::optional<DrivePath> posix = posixPath(path);
    if (!posix)
        return false;
    return Linux_SetFileTime(*posix, created ? &*created : nullptr, accessed ? &*accessed : nullptr,
                             written ? &*written : nullptr);
}

bool LinuxFileIOClient::getDirList(wchar_t const* path, std::unique_ptr<FindFileObject>& result)
{
    return pathOp(path, [&](DrivePath const& posix) {
        return Linux_GetFindFileObject(m_drives.GetLinuxRootDir(path), posix, false, result);
    });
}

bool LinuxFileIOClient::getFindFileObject(wchar_t const* path, bool flag, uint64_t& searchHandle,
                                          std::unique_ptr<FindFileObject>& result)
{
    searchHandle = g_nextSearchHandle.fetch_add(1);
    return pathOp(path, [&](DrivePath const& posix) {
        return Linux_GetFindFileObject(m_drives.GetLinuxRootDir(path), posix, flag, result);
    });
}

bool LinuxFileIOClient::findClose(uint64_t)
{
    return true;
}

int LinuxFileIOClient::searchPath(wchar_t const* paths, wchar_t const* fileName, int size, wchar_t* output)
{
    std::optional<std::string> directories = m_drives.ConvertAllToUnix(paths);
    std::optional<std::string> name = HostText::toMultibyte(fileName);
    if (!directories || !name)
        return 0;
    std::string found;
    int index = Linux_SearchPath(*directories, *name, found);
    if (index < 0)
        return 0;
    return m_drives.ConvertAllFromUnix(index, paths, found.c_str(), output, size);
}

bool LinuxFileIOClient::setCurrentDir(wchar_t const* path)
{
    if (!pathOp(path, [](DrivePath const& posix) { return Linux_SetCurrentDir(posix); }))
        return false;
    m_currentDirectory = path;
    return true;
}

int LinuxFileIOClient::getCurrentDir(int size, wchar_t* output)
{
    std::string directory;
    if (!Linux_GetCurrentDir(directory) || m_currentDirectory.empty())
        return 0;
    return m_drives.ConvertFromUnix(m_currentDirectory.c_str(), directory.c_str(), output, size);
}

bool LinuxFileIOClient::getBinaryType(wchar_t const* path, unsigned int& type)
{
    std::optional<DrivePath> posix = reachablePath(path);
    return posix && Linux_GetBinaryType(posix->text(), type);
}

int LinuxFileIOClient::getShortPathName(wchar_t const* path, wchar_t* output, int size)
{
    std::optional<DrivePath> posix = reachablePath(path);
    if (!posix)
        return 0;
    char shortPath[ShortPathBufferSize];
    if (Linux_GetShortPathName(posix->text(), shortPath, ShortPathBufferSize) == 0)
        return 0;
    return m_drives.ConvertFromUnix(path, posix->text().c_str(), output, size);
}

bool LinuxFileIOClient::createProcess(wchar_t const*, wchar_t const*, unsigned int, wchar_t const*, void*, void*)
{
    return false;
}
