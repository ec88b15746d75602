#pragma once
// Writes the fields of the replies to the host's file requests: the status byte, the Windows
// error code that follows a failure, and the records.

#include <cstdint>

#include "Components/File/GenericFileIOInterface.h"
#include "Components/File/RDFileRecords.h"

class CS_Channel;
class FindFileObject;

class FileReplyWriter {
public:
    // Blocks of this many bytes or more go out uncopied, past the channel's output buffer.
    static constexpr int LargeBlock = 4096;

    FileReplyWriter(CS_Channel& channel, GenericFileIOInterface& io) : m_channel(channel), m_io(io) {}

    // The status byte: 1 success, 0 failure.
    void status(bool ok);
    // After a failure, the int error code of the interface's getLastError, or the invalid-name
    // code once refuseNames was called; nothing on success.
    void error(bool ok);
    // The request held a name that is not modified UTF-8, so its operation never ran: every
    // failure is answered with the invalid-name code (161).
    void refuseNames() { m_namesRefused = true; }
    void statusAndError(bool ok)
    {
        status(ok);
        error(ok);
    }
    void integer(int value);
    void longValue(int64_t value);
    // A UTF string; null is written as the empty text.
    void text(wchar_t const* value);
    void time(RDFILETIME const& value);
    void attributes(RDFILE_ATTRIBUTE_DATA const& value);
    void drive(RDFILEIO_DRIVE_INFORMATION const& value);
    // The bytes as they are.
    void bytes(unsigned char const* data, int n);
    // The entry count, then every entry from the search's position on; 0 without a result.
    void entries(FindFileObject* found);

private:
    // The Windows code for a name that cannot be a path.
    static constexpr unsigned int BadName = 161;

    CS_Channel& m_channel;
    GenericFileIOInterface& m_io;
    bool m_namesRefused = false;
};
