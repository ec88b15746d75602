/*
 * Writes and reads the file records field by field through the channel, so the order of the calls
 * is the wire format. The attribute functions build on the time functions, and each read must take
 * the fields in the order its write sent them.
 */
#include "Components/File/RDFileRecords.h"

#include "cs/component/CS_Channel.h"

namespace {

// The low 26 bits, one for each drive letter.
constexpr uint32_t DriveBits = 0x03FFFFFF;

uint16_t* fields(RDFILETIME& time)
{
    // The first of eight uint16_t members, used as the start of an array so that the time
    // functions can loop over them. A member added or resized would change what is sent, which the
    // assertion below catches.
    return &time.year;
}

uint16_t const* fields(RDFILETIME const& time)
{
    return &time.year;
}

constexpr int TimeFieldCount = sizeof(RDFILETIME) / sizeof(uint16_t);
static_assert(TimeFieldCount == 8);

}  // namespace

void Channel_WriteLong(CS_Channel& channel, int64_t value)
{
    // Unsigned, so the shift brings in no sign bits: 0x100000002 goes out as 1, then 2.
    uint64_t bits = static_cast<uint64_t>(value);
    channel.writeInt(static_cast<int>(static_cast<uint32_t>(bits >> 32)));
    channel.writeInt(static_cast<int>(static_cast<uint32_t>(bits)));
}

void Channel_WriteRDFileTime(CS_Channel& channel, RDFILETIME const& time)
{
    for (int i = 0; i < TimeFieldCount; ++i)
        channel.writeUnsignedShort(fields(time)[i]);
}

void Channel_ReadRDFileTime(CS_Channel& channel, RDFILETIME& time)
{
    for (int i = 0; i < TimeFieldCount; ++i)
        fields(time)[i] = channel.readUnsignedShort();
}

void Channel_WriteRDFileAttrib(CS_Channel& channel, RDFILE_ATTRIBUTE_DATA const& attributes)
{
    channel.writeInt(static_cast<int>(attributes.attributes));
    Channel_WriteRDFileTime(channel, attributes.creationTime);
    Channel_WriteRDFileTime(channel, attributes.lastAccessTime);
    Channel_WriteRDFileTime(channel, attributes.lastWriteTime);
    Channel_WriteLong(channel, attributes.size);
}

void Channel_ReadRDFileAttrib(CS_Channel& channel, RDFILE_ATTRIBUTE_DATA& attributes)
{
    attributes.attributes = static_cast<uint32_t>(channel.readInt());
    Channel_ReadRDFileTime(channel, attributes.creationTime);
    Channel_ReadRDFileTime(channel, attributes.lastAccessTime);
    Channel_ReadRDFileTime(channel, attributes.lastWriteTime);
    attributes.size = channel.readLong();
    // The channel carries no change time, so it is filled in here.
    attributes.changeTime = attributes.lastWriteTime;
}

void Channel_WriteDriveInformation(CS_Channel& channel, RDFILEIO_DRIVE_INFORMATION const& drive)
{
    channel.writeInt(static_cast<int>(drive.driveType));
    channel.writeUTF(drive.volumeName);
    channel.writeInt(static_cast<int>(drive.serialNumber));
    channel.writeInt(static_cast<int>(drive.maxComponentLength));
    channel.writeInt(static_cast<int>(drive.fileSystemFlags));
    channel.writeUTF(drive.fileSystemName);
}

int GetDriveCount(uint32_t mask)
{
    // Bits above 25 are masked off first: 0x8000000C counts as 2.
    return __builtin_popcount(mask & DriveBits);
}

bool IsRecycleBin(wchar_t const*)
{
    return false;
}
