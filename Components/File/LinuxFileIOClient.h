#pragma once
// The file operations over the POSIX file layer: host paths become POSIX paths through the drive
// map, volume queries are answered by the drive map, handles are POSIX descriptors.

#include <optional>
#include <string>

#include "Components/File/GenericFileIOInterface.h"
#include "Components/File/PathBeneath.h"

class LinuxDriveMap;

class LinuxFileIOClient : public GenericFileIOInterface {
public:
    static constexpr uint32_t VolumeSerialNumber = 0x33ffaa33;
    static constexpr uint64_t FirstSearchHandle = 345678;

    explicit LinuxFileIOClient(LinuxDriveMap& drives);

    void onTerminateSession() override {}
    unsigned int getLastError() override;

    bool open(wchar_t const* path, unsigned int access, unsigned int share, unsigned int disposition,
              unsigned int flagsAndAttributes, RDFILE_ATTRIBUTE_DATA* attributes, RDFileHandle& handle) override;
    bool close(RDFileHandle handle) override;
    bool getFileInfo(RDFileHandle handle, RDFILE_ATTRIBUTE_DATA& attributes, uint32_t& volumeSerialNumber,
                     uint32_t& links, uint64_t& fileIndex) override;
    bool setEOF(RDFileHandle handle) override;
    bool deleteFile(wchar_t const* path) override;
    bool getFileSize(RDFileHandle handle, int64_t& size) override;
    bool setFilePointer(RDFileHandle handle, int64_t distance, int method, int64_t& newPosition) override;
    bool findFirstChangeNotification(wchar_t const* path, bool watchSubtree, int filter,
                                     uint64_t& notification) override;
    bool checkForChangeNotifications(uint64_t notification) override;
    bool findNextChangeNotification(uint64_t notification) override;
    bool findCloseChangeNotification(uint64_t notification) override;
    bool getVolumeName(wchar_t const* path, wchar_t* buffer, int size) override;
    bool getDriveType(wchar_t const* path, int& type) override;
    bool getLogicalDrives(uint32_t& mask) override;
    bool getVolumeSerialNumber(wchar_t const* path, uint32_t& serialNumber) override;
    bool getMaxComponentLength(wchar_t const* path, uint32_t& length) override;
    bool getFileSystemFlags(wchar_t const* path, uint32_t& flags) override;
    bool getFileSystemName(wchar_t const* path, wchar_t* buffer, int size) override;
    bool getCompressedFileSize(wchar_t const* path, uint32_t& low, uint32_t& high) override;
    bool getDiskFreeSpace(wchar_t const* path, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                          uint32_t& freeClusters, uint32_t& totalClusters) override;
    bool getDiskFreeSpaceEx(wchar_t const* path, uint64_t& bytesAvailable, uint64_t& totalBytes,
                            uint64_t& freeBytes) override;
    bool getFileAttributes(wchar_t const* path, RDFILE_ATTRIBUTE_DATA& attributes) override;
    bool removeDirectory(wchar_t const* path) override;
    bool setFileAttributes(wchar_t const* path, uint32_t attributes) override;
    bool createDirectory(wchar_t const* path) override;
    bool copyFile(wchar_t const* source, wchar_t const* destination, bool failIfExists) override;
    bool moveFile(wchar_t const* source, wchar_t const* destination, unsigned int flags) override;
    bool lockFile(RDFileHandle handle, int64_t offset, int64_t length) override;
    bool unlockFile(RDFileHandle handle, int64_t offset, int64_t length) override;
    bool getClientDrivesInfo(uint32_t& mask, std::vector<RDFILEIO_DRIVE_INFORMATION>& drives) override;
    bool setFileTime(wchar_t const* path, RDFileHandle handle, RDFILETIME const* creation,
                     RDFILETIME const* lastAccess, RDFILETIME const* lastWrite) override;
    bool read(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead, int64_t offset,
              RDFILETIME* time) override;
    bool write(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten, int64_t offset,
               RDFILETIME* time) override;
    bool readableBytes(RDFileHandle handle, int count, int64_t offset, uint32_t& readable) override;
    bool getDirList(wchar_t const* path, std::unique_ptr<FindFileObject>& result) override;
    bool getFindFileObject(wchar_t const* path, bool flag, uint64_t& searchHandle,
                           std::unique_ptr<FindFileObject>& result) override;

    bool read(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
              bool* flag) override;
    bool AsyncRead(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
                   int64_t offset, bool useOffset, bool* flag) override;
    bool write(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten, bool* flag) override;
    bool AsyncWrite(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten, int64_t offset,
                    bool useOffset, bool* flag) override;
    bool findClose(uint64_t searchHandle) override;
    int searchPath(wchar_t const* paths, wchar_t const* fileName, int size, wchar_t* output) override;
    bool setCurrentDir(wchar_t const* path) override;
    int getCurrentDir(int size, wchar_t* output) override;
    int getFileType(RDFileHandle handle) override;
    bool getBinaryType(wchar_t const* path, unsigned int& type) override;
    int getShortPathName(wchar_t const* path, wchar_t* output, int size) override;
    bool createProcess(wchar_t const* application, wchar_t const* commandLine, unsigned int flags,
                       wchar_t const* directory, void* startupInformation, void* processInformation) override;
    bool DownloadFile(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead) override;
    bool UploadFile(RDFileHandle handle, unsigned char const* data, int count, uint32_t& ignored,
                    int64_t position) override;

private:
    // The path on its drive of a host path; none, with code 15 for a path on no mapped drive or
    // 161 for one that leaves its drive as text or cannot be expressed. The operation that
    // uses it reaches the file beneath the drive (DrivePath).
    std::optional<DrivePath> posixPath(wchar_t const* path);
    // The same for operations that only read the path's text: also none when the path does
    // not reach a file beneath its drive (161 through a link out of it, 5 on a pseudo file
    // system of the kernel).
    std::optional<DrivePath> reachablePath(wchar_t const* path);
    template <typename Operation>
    bool pathOp(wchar_t const* path, Operation operation);
    // Positions at offset from the start; false when that fails or lands elsewhere.
    bool seekTo(RDFileHandle handle, int64_t offset);
    // Reads or writes at offset when it is used, then moves back on success.
    template <typename Transfer>
    bool atOffset(RDFileHandle handle, int64_t offset, bool useOffset, Transfer transfer);

    LinuxDriveMap& m_drives;
    std::wstring m_currentDirectory;
};
