#pragma once
// POSIX file operations with Windows semantics: handles with access and share modes, creation
// dispositions, byte-range locks, attribute records and Windows error codes. Every operation
// reports failure by its result; the reason is read with Linux_GetLastError on the same thread.
// Handles are descriptors opened here; any other descriptor is refused.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Components/File/FindFileData.h"
#include "Components/File/PathBeneath.h"
#include "Components/File/RDFileRecords.h"

namespace WinError {
constexpr unsigned int FileNotFound = 2;
constexpr unsigned int TooManyOpenFiles = 4;
constexpr unsigned int AccessDenied = 5;
constexpr unsigned int InvalidHandle = 6;
constexpr unsigned int OutOfMemory = 14;
constexpr unsigned int InvalidDrive = 15;
constexpr unsigned int NotReady = 21;
constexpr unsigned int WriteFault = 29;
constexpr unsigned int GeneralFailure = 31;
constexpr unsigned int SharingViolation = 32;
constexpr unsigned int LockViolation = 33;
constexpr unsigned int BufferOverflow = 111;
constexpr unsigned int DiskFull = 112;
constexpr unsigned int NotLocked = 158;
constexpr unsigned int BadPathName = 161;
constexpr unsigned int AlreadyExists = 183;
constexpr unsigned int InvalidAddress = 487;
constexpr unsigned int TooManyLinks = 1142;
}  // namespace WinError

// Creation dispositions as the host sends them; any other value opens an existing file only.
namespace CreationDisposition {
constexpr unsigned int CreateNew = 1;
constexpr unsigned int CreateAlways = 2;
constexpr unsigned int OpenAlways = 8;
constexpr unsigned int TruncateExisting = 16;
}  // namespace CreationDisposition

// Binary types of Linux_GetBinaryType.
namespace BinaryType {
constexpr unsigned int Exe = 0;
constexpr unsigned int Com = 1;
constexpr unsigned int Pif = 3;
}  // namespace BinaryType

// A read never sizes its buffer beyond what the descriptor can deliver: the rest of a regular
// file, or at least this many bytes of anything.
constexpr int MinimumReadBuffer = 64 * 1024;

// Error codes. The explicit code belongs to the calling thread; Linux_GetLastError gives it,
// else the code of errno, and clears it.
unsigned int Linux_GetLastError();
void Linux_SetLinuxError();
void Linux_SetWinError(unsigned int code);
unsigned int Linux_WinErrorFromErrno(int error);

// Handles. Linux_Open gives a descriptor or -1 (32 when the share modes of the handles open on
// the path refuse it). A file is created only where no entry exists: a symbolic link in its
// place is never followed to create one.
int Linux_Open(DrivePath const& path, unsigned int access, unsigned int share, unsigned int disposition);
// Descriptor 0 that is not a handle counts as closed; the result of close, or -1.
int Linux_Close(int fd);
// Reads at most count bytes at the current position into buffer (sized here); 33 when a lock
// of another handle covers the count bytes; the count read, or -1.
int Linux_Read(int fd, std::vector<unsigned char>& buffer, int count);
int Linux_Write(int fd, unsigned char const* data, int count);
// The same at offset (not below 0) without moving the position on the way: the position they
// would have left, as a seek to offset and the transfer did, is owed and taken up by the next
// operation that works at the current position (a read or write there, a seek, the readable
// bytes, making the end of the file). An offset that no seek can reach (beyond the file
// system's largest file) fails with EINVAL and leaves the position.
int Linux_ReadAt(int fd, std::vector<unsigned char>& buffer, int count, int64_t offset);
int Linux_WriteAt(int fd, unsigned char const* data, int count, int64_t offset);
// How many of count bytes reads at the current position can give: no more than the file holds
// beyond it; 33 when a lock of another handle covers them; -1 on failure.
int Linux_ReadableBytes(int fd, int count);
// whence 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
int64_t Linux_Seek(int fd, int64_t offset, int whence);
int64_t Linux_GetFileSize(int fd);
bool Linux_GetFileInfo(int fd, RDFILE_ATTRIBUTE_DATA* attributes, uint32_t& links, uint64_t& fileIndex);
// Makes the current position the end of the file.
bool Linux_SetEOF(int fd);
// 1 regular file, directory or link; 2 character device; 0 otherwise or on failure.
int Linux_GetFileType(int fd);
bool Linux_LockFile(int fd, int64_t offset, int64_t length);
bool Linux_UnLockFile(int fd, int64_t offset, int64_t length);

// Paths, each reached beneath its drive: one that leads out of it fails with 161, a magic link
// with 1142, one on a pseudo file system of the kernel with 5.
bool Linux_GetFileAttributes(DrivePath const& path, RDFILE_ATTRIBUTE_DATA* attributes);
bool Linux_SetFileAttributes(DrivePath const& path, uint32_t attributes);
// Given times replace the file's access and modification times; they are UTC, like the times
// the attribute records carry. The creation time is ignored.
bool Linux_SetFileTime(DrivePath const& path, struct tm const* creation, struct tm const* lastAccess,
                       struct tm const* lastWrite);
bool Linux_DeleteFile(DrivePath const& path);
bool Linux_CreateDirectory(DrivePath const& path);
bool Linux_RemoveDirectory(DrivePath const& path);
// Copies a regular file; refused with 32 when the destination is the source itself. False
// when any read, write or the closing of the copy fails.
bool Linux_CopyFile(DrivePath const& source, DrivePath const& destination, bool failIfExists);
// Moves the entries of a directory (not its subdirectories) into a new directory, each copied
// and then deleted; the first entry that fails ends the walk with false. The emptied source
// directory is removed.
bool MoveFolder(DrivePath const& source, DrivePath const& destination, bool failIfExists);
// flags bit 0x01 replaces an existing destination; across file systems the move copies.
bool Linux_MoveFile(DrivePath const& source, DrivePath const& destination, unsigned int flags);
bool Linux_GetCompressedFileSize(DrivePath const& path, uint64_t& size);
bool Linux_GetDiskFreeSpace(DrivePath const& path, uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                            uint32_t& freeClusters, uint32_t& totalClusters);
bool Linux_GetDiskFreeSpaceEx(DrivePath const& path, uint64_t& bytesAvailable, uint64_t& totalBytes,
                              uint64_t& freeBytes);
// The entries of the search path's directory that match its pattern, in directory order, with
// names beginning with "." marked hidden; code 2 and false when nothing matched. The result is
// handed out once the directory could be opened.
bool Linux_GetFindFileObject(char const* rootDirectory, DrivePath const& path, bool flag,
                             std::unique_ptr<FindFileObject>& result);
// The index of the first directory of the ";"-separated list holding a match of the file name,
// with the directory and the name in output; -1 when none does.
int Linux_SearchPath(std::string const& directories, std::string const& fileName, std::string& output);
// Copies the path when it is shorter than size and returns its length; else its length + 1.
int Linux_GetShortPathName(std::string const& fullPath, char* shortPath, int size);
bool Linux_SetCurrentDir(DrivePath const& path);
bool Linux_GetCurrentDir(std::string& out);
bool Linux_GetBinaryType(std::string const& path, unsigned int& type);
