/*
 * Reads from a borrowed channel against a byte budget. reset sets both, and a read is charged only
 * after the channel returns, so an exception from the channel leaves the budget unchanged.
 */
#include "cs/bridge/ChannelWrapperInputStream.h"

#include "Streams/IOException.h"
#include "Streams/WireEncoding.h"
#include "cs/component/CS_Channel.h"

bool ChannelWrapperInputStream::reset(CS_Channel* channel, int count)
{
    m_channel = channel;
    m_remaining = count;
    return true;
}

unsigned char ChannelWrapperInputStream::read()
{
    if (m_remaining < 1)
        throw IOException("End of file");
    if (m_channel == nullptr)
        throw IOException("End of File");
    unsigned char byte = m_channel->read();
    --m_remaining;
    return byte;
}

int ChannelWrapperInputStream::read(unsigned char* b, int n)
{
    return read(b, 0, n);
}

int ChannelWrapperInputStream::read(unsigned char* b, int off, int n)
{
    // A read over budget fails whole and is not shortened: with 10 bytes left, n = 12 throws
    // before the channel is touched.
    if (m_remaining == 0 || n > m_remaining)
        throw IOException("End of file");
    if (m_channel == nullptr)
        return -1;
    int count = m_channel->readSome(b, off, n);
    m_remaining -= count;
    return count;
}

bool ChannelWrapperInputStream::readBufferedInt(int& value)
{
    if (m_channel == nullptr || m_remaining < wire::kMaxIntBytes)
        return false;
    int const used = m_channel->readBufferedInt(value);
    // When used is 0, the budget stays as it was and the caller gets false.
    m_remaining -= used;
    return used > 0;
}

int ChannelWrapperInputStream::available()
{
    return m_remaining;
}
