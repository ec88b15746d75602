/*
 * Turns the results of file operations into reply fields on the channel, in the order the caller
 * makes the calls. It keeps no copy of an error: the code is read from the interface when it is
 * written, so it must go out before another operation can change it.
 */
#include "Components/File/FileReplyWriter.h"

#include "Components/File/FindFileData.h"
#include "cs/component/CS_Channel.h"

void FileReplyWriter::status(bool ok)
{
    m_channel.write(static_cast<unsigned char>(ok ? 1 : 0));
}

void FileReplyWriter::error(bool ok)
{
    if (!ok)
        m_channel.writeInt(static_cast<int>(m_namesRefused ? BadName : m_io.getLastError()));
}

void FileReplyWriter::integer(int value)
{
    m_channel.writeInt(value);
}

void FileReplyWriter::longValue(int64_t value)
{
    Channel_WriteLong(m_channel, value);
}

void FileReplyWriter::text(wchar_t const* value)
{
    m_channel.writeUTF(value != nullptr ? value : L"");
}

void FileReplyWriter::time(RDFILETIME const& value)
{
    Channel_WriteRDFileTime(m_channel, value);
}

void FileReplyWriter::attributes(RDFILE_ATTRIBUTE_DATA const& value)
{
    Channel_WriteRDFileAttrib(m_channel, value);
}

void FileReplyWriter::drive(RDFILEIO_DRIVE_INFORMATION const& value)
{
    Channel_WriteDriveInformation(m_channel, value);
}

void FileReplyWriter::bytes(unsigned char const* data, int n)
{
    if (n <= 0)
        return;
    if (n >= LargeBlock)
        m_channel.writeLargeByteArray(data, n);
    else
        m_channel.write(data, n);
}

void FileReplyWriter::entries(FindFileObject* found)
{
    if (found == nullptr) {
        integer(0);
        return;
    }
    // Taken before the loop, as next() moves the position: with 5 entries and position 2 it
    // announces 3, and the loop then writes those 3.
    integer(static_cast<int>(found->count() - found->position()));
    while (FindFileData const* entry = found->next())
        entry->Write(m_channel);
}
