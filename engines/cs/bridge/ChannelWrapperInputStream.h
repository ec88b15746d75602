#pragma once
// The input stream through which a bridge reads the payload of one batch: it reads from the
// connection channel and never more than the batch's payload size, so that a message whose
// length runs past the payload fails instead of reading the next request.

#include "Streams/InputStream.h"

class CS_Channel;

class ChannelWrapperInputStream final : public InputStream {
public:
    ChannelWrapperInputStream() = default;

    // Binds the stream to channel (not owned) with a budget of count bytes; true.
    bool reset(CS_Channel* channel, int count);

    // One byte of the channel. IOException "End of file" once the budget is spent, "End of
    // File" without a channel.
    unsigned char read() override;
    // Exactly n bytes of the channel (its readSome), which the budget must cover: IOException
    // "End of file" when the budget is 0 or smaller than n; -1 without a channel.
    int read(unsigned char* b, int n) override;
    int read(unsigned char* b, int off, int n) override;
    // An int that the channel's input buffer holds whole and the budget covers (the channel's
    // readBufferedInt): true with value set and the budget charged; false, nothing read, when the
    // channel holds fewer bytes than an int's longest form or the budget is smaller than that.
    bool readBufferedInt(int& value);
    // The budget left.
    int available() override;

    using InputStream::reset;

private:
    CS_Channel* m_channel = nullptr;
    int m_remaining = 0;
};
