/*
 * Sends and receives a version as four 16-bit numbers; the order of the reads must match that of
 * the writes, since nothing on the channel tells the parts apart.
 */
#include "cs/component/CS_Version.h"

#include "cs/component/CS_Channel.h"

void CS_Version::operator>>(CS_Channel* channel) const
{
    if (channel == nullptr)
        return;
    channel->writeShort(m_major);
    channel->writeShort(m_minor);
    channel->writeShort(m_revision);
    channel->writeShort(m_build);
}

void CS_Version::operator<<(CS_Channel* channel)
{
    if (channel == nullptr)
        return;
    m_major = channel->readShort();
    m_minor = channel->readShort();
    m_revision = channel->readShort();
    m_build = channel->readShort();
}
