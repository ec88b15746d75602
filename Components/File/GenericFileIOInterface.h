#pragma once
// The Windows-style file operations that the file redirection component calls, one per host
// request. Paths are host paths (a drive letter, ":" and "\"-separated names); handles are the
// values the host got from open. Each operation returns whether it succeeded and fills its
// out-values; getLastError gives the Windows error code of the last failure on this thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "Components/File/FindFileData.h"
#include "Components/File/RDFileRecords.h"

typedef uint64_t RDFileHandle;

class GenericFileIOInterface {
public:
    GenericFileIOInterface() = default;
    virtual ~GenericFileIOInterface() = default;
    GenericFileIOInterface(GenericFileIOInterface const&) = delete;
    GenericFileIOInterface& operator=(GenericFileIOInterface const&) = delete;

    virtual void onTerminateSession() = 0;
    virtual unsigned int getLastError() = 0;

    // Opens with access, share mode and disposition as the host sends them; with attributes,
    // also fills the record of the opened file.
    virtual bool open(wchar_t const* path, unsigned int access, unsigned int share, unsigned int disposition,
                      unsigned int flagsAndAttributes, RDFILE_ATTRIBUTE_DATA* attributes, RDFileHandle& handle) = 0;
    virtual bool close(RDFileHandle handle) = 0;
    // The volume serial number is 0x33ffaa33 whatever the outcome.
    virtual bool getFileInfo(RDFileHandle handle, RDFILE_ATTRIBUTE_DATA& attributes, uint32_t& volumeSerialNumber,
                             uint32_t& links, uint64_t& fileIndex) = 0;
    virtual bool setEOF(RDFileHandle handle) = 0;
    virtual bool deleteFile(wchar_t const* path) = 0;
    virtual bool getFileSize(RDFileHandle handle, int64_t& size) = 0;
    // method 0 from the start, 1 from the current position, 2 from the end.
    virtual bool setFilePointer(RDFileHandle handle, int64_t distance, int method, int64_t& newPosition) = 0;
    // Change notifications are not offered: these fail.
    virtual bool findFirstChangeNotification(wchar_t const* path, bool watchSubtree, int filter,
                                             uint64_t& notification) = 0;
    virtual bool checkForChangeNotifications(uint64_t notification) = 0;
    virtual bool findNextChangeNotification(uint64_t notification) = 0;
    virtual bool findCloseChangeNotification(uint64_t notification) = 0;
    // Volume facts of the path's drive; names into a buffer of size wide characters.
    virtual bool getVolumeName(wchar_t const* path, wchar_t* buffer, int size) = 0;
    virtual bool getDriveType(wchar_t const* path, int& type) = 0;
    virtual bool getLogicalDrives(uint32_t& mask) = 0;
    virtual bool getVolumeSerialNumber(wchar_t const* path, uint32_t& serialNumber) = 0;
    virtual bool getMaxComponentLength(wchar_t const* path, uint32_t& length) = 0;
    virtual bool getFileSystemFlags(wchar_t const* path, uint32_t& flags) = 0;
    virtual bool getFileSystemName(wchar_t const* path, wchar_t* buffer, int size) = 0;
    // Neither out-value is filled.
    virtual bool getCompressedFileSize(wchar_t const* path, uint32_t& low, uint32_t& high) = 0;
    virtual bool getDiskFreeSpace(wchar_t const* path, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                                  uint32_t& freeClusters, uint32_t& totalClusters) = 0;
    virtual bool getDiskFreeSpaceEx(wchar_t const* path, uint64_t& bytesAvailable, uint64_t& totalBytes,
                                    uint64_t& freeBytes) = 0;
    virtual bool getFileAttributes(wchar_t const* path, RDFILE_ATTRIBUTE_DATA& attributes) = 0;
    virtual bool removeDirectory(wchar_t const* path) = 0;
    virtual bool setFileAttributes(wchar_t const* path, uint32_t attributes) = 0;
    virtual bool createDirectory(wchar_t const* path) = 0;
    virtual bool copyFile(wchar_t const* source, wchar_t const* destination, bool failIfExists) = 0;
    virtual bool moveFile(wchar_t const* source, wchar_t const* destination, unsigned int flags) = 0;
    virtual bool lockFile(RDFileHandle handle, int64_t offset, int64_t length) = 0;
    virtual bool unlockFile(RDFileHandle handle, int64_t offset, int64_t length) = 0;
    // The drive mask and one description per drive in it, from A to Z; false without drives.
    virtual bool getClientDrivesInfo(uint32_t& mask, std::vector<RDFILEIO_DRIVE_INFORMATION>& drives) = 0;
    // A null time leaves that time unchanged; the handle is not used.
    virtual bool setFileTime(wchar_t const* path, RDFileHandle handle, RDFILETIME const* creation,
                             RDFILETIME const* lastAccess, RDFILETIME const* lastWrite) = 0;
    // At offset, or at the current position when offset is -1; the time record is not filled.
    // A read sizes buffer to at most count bytes.
    virtual bool read(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
                      int64_t offset, RDFILETIME* time) = 0;
    virtual bool write(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten,
                       int64_t offset, RDFILETIME* time) = 0;
    // Positions as read does, then tells how many of count bytes reads from there can give (no
    // more than the file holds beyond the position); false, with the read's error code, when a
    // lock of another handle covers them. A read too large to hold at once goes out in pieces
    // whose total this announces first.
    virtual bool readableBytes(RDFileHandle handle, int count, int64_t offset, uint32_t& readable) = 0;
    virtual bool getDirList(wchar_t const* path, std::unique_ptr<FindFileObject>& result) = 0;
    // Takes the next search handle first, then searches.
    virtual bool getFindFileObject(wchar_t const* path, bool flag, uint64_t& searchHandle,
                                   std::unique_ptr<FindFileObject>& result) = 0;

    // Operations that no host request reaches.
    virtual bool read(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
                      bool* flag) = 0;
    // Reads at offset and moves back to where the handle was; true only when the offset was used.
    virtual bool AsyncRead(RDFileHandle handle, std::vector<unsigned char>& buffer, int count, uint32_t& bytesRead,
                           int64_t offset, bool useOffset, bool* flag) = 0;
    virtual bool write(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten,
                       bool* flag) = 0;
    virtual bool AsyncWrite(RDFileHandle handle, unsigned char const* data, int count, uint32_t& bytesWritten,
                            int64_t offset, bool useOffset, bool* flag) = 0;
    virtual bool findClose(uint64_t searchHandle) = 0;
    // The host path of the first directory of the list holding the file, into output; its
    // length, or 0.
    virtual int searchPath(wchar_t const* paths, wchar_t const* fileName, int size, wchar_t* output) = 0;
    virtual bool setCurrentDir(wchar_t const* path) = 0;
    virtual int getCurrentDir(int size, wchar_t* output) = 0;
    virtual int getFileType(RDFileHandle handle) = 0;
    virtual bool getBinaryType(wchar_t const* path, unsigned int& type) = 0;
    virtual int getShortPathName(wchar_t const* path, wchar_t* output, int size) = 0;
    // Starting a program for the host is not offered: fails.
    virtual bool createProcess(wchar_t const* application, wchar_t const* commandLine, unsigned int flags,
                               wchar_t const* directory, void* startupInformation, void* processInformation) = 0;
    // Reads from the start of the file and moves back to where the handle was.
    virtual bool DownloadFile(RDFileHandle handle, std::vector<unsigned char>& buffer, int count,
                              uint32_t& bytesRead) = 0;
    // Replaces the whole content of the file with data, then moves to position.
    virtual bool UploadFile(RDFileHandle handle, unsigned char const* data, int count, uint32_t& ignored,
                            int64_t position) = 0;
};
