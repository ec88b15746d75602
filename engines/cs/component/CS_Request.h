#pragma once
// Base of the requests written and read on a channel: the channel, its owner when the request
// was opened, the component concerned, the request id and whether the request is complete.

#include "cs/CS_RCPtr.h"

class CS_Channel;
class CS_Component;
class CS_ProgramMonitor;

typedef int CS_RequestId;

namespace corvane {
constexpr CS_RequestId FirstFrameworkRequest = 0x1000;
constexpr CS_RequestId ReplyRequestId = 0x1002;
constexpr CS_RequestId LastFrameworkRequest = 0x1010;
constexpr CS_RequestId NoRequestId = -1;
}  // namespace corvane

class CS_Request {
public:
    virtual ~CS_Request();
    CS_Request(CS_Request const&) = delete;
    CS_Request& operator=(CS_Request const&) = delete;

    virtual void release() = 0;
    virtual bool isComplete() const;
    virtual void setComplete(bool complete);

    CS_RCPtr<CS_Channel*> const& getChannel() const { return m_channel; }
    // The channel as a plain pointer for typed reads and writes; the request keeps it alive.
    CS_Channel* channel() const;
    CS_RCPtr<CS_Component*> const& getComponent() const { return m_component; }
    CS_RequestId getRequestId() const { return m_requestId; }

protected:
    // Counts the channel, its owner and the component once each, straight into the members: an
    // assignment after construction would take the holders' locks as well, several atomic
    // operations more for every request on the way of a round trip. Null is allowed for each.
    CS_Request(CS_Channel* channel, CS_Component* component, CS_RequestId requestId = corvane::NoRequestId);
    // The same with a channel counted for the request already, whose count it takes over.
    CS_Request(CS_RCPtr<CS_Channel*>&& channel, CS_Component* component, CS_RequestId requestId);

    CS_RCPtr<CS_Channel*> m_channel;
    CS_RCPtr<CS_Component*> m_channelOwner;
    CS_RCPtr<CS_Component*> m_component;
    CS_RequestId m_requestId = corvane::NoRequestId;
    bool m_complete = false;
};

// The channel's program monitor, or the default monitor without a channel.
CS_RCPtr<CS_ProgramMonitor*> CS_Request_GetProgramMonitor(CS_Channel* channel);
