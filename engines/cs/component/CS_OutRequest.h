#pragma once
// A request or reply being written on a channel: the constructors take the channel's write
// lock and write the header; the caller writes the arguments with the channel's typed writes,
// executes the request and releases it.

#include "cs/component/CS_ChannelLock.h"
#include "cs/component/CS_Request.h"

class CS_InRequest;

class CS_OutRequest : public CS_Request {
public:
    // A component's request on its own channel (getChannel(true)).
    CS_OutRequest(CS_RCPtr<CS_Component*> const& sender, CS_RequestId requestId);
    // A request on a given channel.
    CS_OutRequest(CS_RCPtr<CS_Component*> const& sender, CS_RCPtr<CS_Channel*> const& channel, CS_RequestId requestId);
    // The reply wait for a request the sender wrote itself: no lock, no header.
    CS_OutRequest(CS_RCPtr<CS_Component*> const& sender, CS_RCPtr<CS_Channel*> const& channel);
    // The reply (id 0x1002) to an incoming request, from its target.
    explicit CS_OutRequest(CS_InRequest const& request);
    ~CS_OutRequest() override;

    // One-way send: ends the request on the wire.
    void execute();
    // Sends and waits up to ms for the reply, whose arguments are then read through reply.
    // Throws CS_Exception when no reply comes.
    void execute(CS_InRequest& reply, int ms);
    // Gives the write lock up (once) and tells the channel; safe to call again.
    void release() override;

private:
    void open(bool takeLock, wchar_t const* trace);

    CS_ChannelWriteLock m_writeLock;
};
