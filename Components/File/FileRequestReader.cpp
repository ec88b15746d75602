/*
 * Turns the channel's bytes into typed arguments in the order a handler asks for them. Each call
 * must match the next field on the wire, since nothing is peeked at or put back. A malformed path
 * or a buffer that cannot grow is reported to the handler, which can still answer.
 */
#include "Components/File/FileRequestReader.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "Streams/WireEncoding.h"
#include "cs/component/CS_AnnouncedBytes.h"
#include "cs/component/CS_Channel.h"

std::wstring FileRequestReader::path()
{
    const int count = m_channel.readUnsignedShort();
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    if (count > 0)
        m_channel.readFully(bytes.data(), 0, count);
    // Each decoded unit takes at least one byte, so count units are enough; the resize below trims
    // the rest.
    std::wstring text(static_cast<size_t>(count), L'\0');
    int units = 0;
    size_t next = 0;
    if (wire::decodeUTF(count, [&] { return bytes[next++]; }, text.data(), &units) == wire::UTFResult::Malformed) {
        m_namesValid = false;
        return {};
    }
    text.resize(static_cast<size_t>(units));
    return text;
}

int64_t FileRequestReader::longValue()
{
    return m_channel.readLong();
}

unsigned int FileRequestReader::byte()
{
    return m_channel.read();
}

int FileRequestReader::integer()
{
    return m_channel.readInt();
}

bool FileRequestReader::boolean()
{
    return m_channel.readBoolean();
}

std::optional<RDFILETIME> FileRequestReader::optionalTime()
{
    if (!m_channel.readBoolean())
        return std::nullopt;
    RDFILETIME time;
    Channel_ReadRDFileTime(m_channel, time);
    return time;
}

bool FileRequestReader::bytes(int count, std::vector<unsigned char>& out)
{
    if (count < 0)
        throw std::length_error("negative byte count");
    // With 4 bytes held and a count of 10, 4 are read in place and 6 are left to
    // readAnnouncedBytes.
    int held = static_cast<int>(std::min(out.size(), static_cast<size_t>(count)));
    m_channel.readFully(out.data(), 0, held);
    if (held == count)
        return true;
    try {
        corvane::readAnnouncedBytes(m_channel, count - held, out);
        return true;
    } catch (std::bad_alloc const&) {
        // Taken before the clear: the size tells how many bytes arrived, so only the remainder is
        // skipped.
        int arrived = static_cast<int>(out.size());
        out.clear();
        out.shrink_to_fit();
        corvane::skipAnnouncedBytes(m_channel, count - arrived);
        return false;
    }
}
