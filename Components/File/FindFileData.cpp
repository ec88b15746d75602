/*
 * Moves directory entries between the channel and fixed-size fields, and hands out a search's
 * results one by one.
 */
#include "Components/File/FindFileData.h"

#include <string>

#include "Components/File/HostText.h"
#include "cs/component/CS_Channel.h"

namespace {

void readName(CS_Channel& channel, wchar_t* field, int size)
{
    // The string from readUTF is given back with releaseUTF once copied; the field keeps its own
    // copy, cut to size.
    wchar_t* text = channel.readUTF();
    HostText::copyTerminated(text, field, size);
    CS_Channel::releaseUTF(text);
}

}  // namespace

void FindFileData::Write(CS_Channel& channel) const
{
    Channel_WriteRDFileAttrib(channel, m_attributes);
    channel.writeUTF(m_longName);
    channel.writeUTF(m_shortName);
}

void FindFileData::Read(CS_Channel& channel)
{
    Channel_ReadRDFileAttrib(channel, m_attributes);
    readName(channel, m_longName, LongNameLength);
    readName(channel, m_shortName, ShortNameLength);
}

LinuxFindFileData::LinuxFindFileData(RDFILE_ATTRIBUTE_DATA const& attributes, char const* longName,
                                     char const* shortName)
{
    m_attributes = attributes;
    HostText::copyTerminated(HostText::toWide(longName), m_longName, LongNameLength);
    HostText::copyTerminated(HostText::toWide(shortName), m_shortName, ShortNameLength);
}

void FindFileObject::Add(std::unique_ptr<FindFileData> entry)
{
    if (entry)
        m_entries.push_back(std::move(entry));
}

FindFileData const* FindFileObject::next()
{
    // The position stops at the entry count: with two entries, the third call and later ones
    // return null and it stays 2. Returned pointers remain owned by the container.
    if (m_position >= m_entries.size())
        return nullptr;
    return m_entries[m_position++].get();
}
