/*
 * Gives a request its counted hold on the channel, the channel's owner and the component for as
 * long as it exists, so code that handles the request can use them without holds of its own. It
 * also finds the program monitor to report to.
 */
#include "cs/component/CS_Request.h"

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ProgramMonitor.h"

#include <utility>

// The owner is read here once: a null channel leaves it empty, and a later change of the channel's
// owner does not reach the request.
CS_Request::CS_Request(CS_Channel* channel, CS_Component* component, CS_RequestId requestId)
    : m_channel(channel), m_channelOwner(channel != nullptr ? channel->getOwner() : CS_RCPtr<CS_Component*>()),
      m_component(component), m_requestId(requestId)
{
}

// m_channel is made before m_channelOwner, which reads it.
CS_Request::CS_Request(CS_RCPtr<CS_Channel*>&& channel, CS_Component* component, CS_RequestId requestId)
    : m_channel(std::move(channel)), m_channelOwner(m_channel ? m_channel->getOwner() : CS_RCPtr<CS_Component*>()),
      m_component(component), m_requestId(requestId)
{
}

CS_Request::~CS_Request() = default;

bool CS_Request::isComplete() const
{
    return m_complete;
}

void CS_Request::setComplete(bool complete)
{
    m_complete = complete;
}

CS_Channel* CS_Request::channel() const
{
    return m_channel;
}

CS_RCPtr<CS_ProgramMonitor*> CS_Request_GetProgramMonitor(CS_Channel* channel)
{
    if (channel != nullptr)
        return channel->getProgramMonitor();
    return CS_ProgramMonitor::getDefaultMonitor();
}
