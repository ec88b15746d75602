#pragma once
// The fixed records that answer the host's file requests (a calendar time, the attributes of a
// file, the description of a client drive) and their form on the channel.

#include <cstdint>

class CS_Channel;

// A calendar time in the layout of a Windows system time; times the client fills are UTC.
struct RDFILETIME {
    uint16_t year = 0;
    uint16_t month = 0;      // 1 to 12
    uint16_t dayOfWeek = 0;  // 0 (Sunday) to 6
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

namespace RDFileAttributes {
constexpr uint32_t ReadOnly = 0x01;
constexpr uint32_t Hidden = 0x02;
constexpr uint32_t System = 0x04;
constexpr uint32_t Directory = 0x10;
constexpr uint32_t Archive = 0x20;
}  // namespace RDFileAttributes

struct RDFILE_ATTRIBUTE_DATA {
    uint32_t attributes = 0;
    RDFILETIME creationTime;  // from the file's status-change time
    RDFILETIME lastAccessTime;
    RDFILETIME lastWriteTime;
    RDFILETIME changeTime;  // never sent; a record read from the channel gets the last-write time
    int64_t size = 0;       // 0 for a directory
};

struct RDFILEIO_DRIVE_INFORMATION {
    static constexpr int VolumeNameLength = 64;
    static constexpr int FileSystemNameLength = 12;

    uint32_t driveType = 0;
    wchar_t volumeName[VolumeNameLength] = {};
    uint32_t serialNumber = 0;
    uint32_t maxComponentLength = 0;
    uint32_t fileSystemFlags = 0;
    wchar_t fileSystemName[FileSystemNameLength] = {};
};

// A long on the channel: the high 32 bits as an int, then the low 32 bits.
void Channel_WriteLong(CS_Channel& channel, int64_t value);

// Eight shorts in field order: 16 bytes.
void Channel_WriteRDFileTime(CS_Channel& channel, RDFILETIME const& time);
void Channel_ReadRDFileTime(CS_Channel& channel, RDFILETIME& time);

// int attributes, the creation, last-access and last-write times, long size.
void Channel_WriteRDFileAttrib(CS_Channel& channel, RDFILE_ATTRIBUTE_DATA const& attributes);
void Channel_ReadRDFileAttrib(CS_Channel& channel, RDFILE_ATTRIBUTE_DATA& attributes);

// int drive type, UTF volume name, int serial number, int maximum component length, int file
// system flags, UTF file system name.
void Channel_WriteDriveInformation(CS_Channel& channel, RDFILEIO_DRIVE_INFORMATION const& drive);

// The number of drives in a drive mask: the set bits among bits 0 (A) to 25 (Z).
int GetDriveCount(uint32_t mask);

// Whether a host path names the recycle bin; the client lends none, so never.
bool IsRecycleBin(wchar_t const* path);
