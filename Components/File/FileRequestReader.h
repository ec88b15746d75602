#pragma once
// Reads the arguments of the host's file requests off the channel, one wire type per call.
// Every count is bounded before it sizes anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Components/File/GenericFileIOInterface.h"
#include "Components/File/RDFileRecords.h"

class CS_Channel;

class FileRequestReader {
public:
    explicit FileRequestReader(CS_Channel& channel) : m_channel(channel) {}

    // A UTF string; an absent one is empty. Its bytes are read whole even when they are not
    // modified UTF-8, so that the rest of the request can still be read and answered; such a
    // name comes back empty and namesValid() turns false. CS_Exception when the channel fails.
    std::wstring path();
    // False once a path of this request was not modified UTF-8: its operation must not run.
    bool namesValid() const { return m_namesValid; }
    // A long (the high 32 bits first).
    int64_t longValue();
    RDFileHandle handle() { return static_cast<RDFileHandle>(longValue()); }
    // One raw byte.
    unsigned int byte();
    int integer();
    bool boolean();
    // A presence flag and, when it is true, a time record.
    std::optional<RDFILETIME> optionalTime();
    // count bytes into the front of out. What out already holds is read into in place, so that
    // a buffer reused for pieces of one size is neither reallocated nor filled; beyond that, out
    // grows in bounded pieces as the bytes arrive, so a count that lies fails on the channel
    // instead of in the allocator. Bytes of out past count are left as they were. False when out
    // cannot grow: the rest of the bytes is then read and dropped. A negative count throws
    // std::length_error.
    bool bytes(int count, std::vector<unsigned char>& out);

private:
    CS_Channel& m_channel;
    bool m_namesValid = true;
};
