/*
 * Answers the pinger's questions from the component framework. Byte counts, reader waits and the
 * end notice go through the pinger's root owner; the channel probe, the version lookup and the
 * requests start from the pinger itself. Objects are looked up afresh on each call, so only the
 * pinger reference is kept. counts and peerRevision throw a message code when something is
 * missing, while readerWaits and endConnection fall back quietly.
 */
#include "clwdll/ComponentPingerLink.h"

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"

bool ComponentPingerLink::hasOwner()
{
    return !m_pinger.getOwner().isNull();
}

bool ComponentPingerLink::hasChannel()
{
    CS_RCPtr<CS_Channel*> channel = m_pinger.getChannel(true);
    if (channel.isNull())
        return false;
    // The channel was only fetched to see whether there is one, so it is handed back at once.
    m_pinger.releaseChannel(channel.get());
    return true;
}

PingerLink::Counts ComponentPingerLink::counts()
{
    CS_RCPtr<CS_Component*> root = m_pinger.getRootOwner();
    if (root.isNull())
        corvane::throwCode(corvane::msg::NoSuchComponent, m_pinger.getProgramMonitor());
    CS_RCPtr<CS_Channel*> channel = root->getChannel(false);
    if (channel.isNull())
        corvane::throwCode(corvane::msg::NoChannel, m_pinger.getProgramMonitor());
    return {channel->getBytesRead(), channel->getBytesWritten()};
}

CS_LocalConsumerWaits::Mark ComponentPingerLink::readerWaits()
{
    CS_RCPtr<CS_Component*> root = m_pinger.getRootOwner();
    auto* connection = dynamic_cast<CS_Connection*>(root.get());
    // A root that is null or no CS_Connection gives a default mark instead of an error.
    return connection != nullptr ? connection->localConsumerWaits().mark() : CS_LocalConsumerWaits::Mark{};
}

int ComponentPingerLink::peerRevision()
{
    CS_Version version;
    if (!m_pinger.lookupVersionOfRemoteClass(version))
        corvane::throwCode(corvane::msg::MissingObject, m_pinger.getProgramMonitor());
    return version.getRevisionNumber();
}

void ComponentPingerLink::send(Request requestId)
{
    CS_OutRequest request(CS_RCPtr<CS_Component*>(&m_pinger), static_cast<CS_RequestId>(requestId));
    request.execute();
    request.release();
}

bool ComponentPingerLink::ask(unsigned int ms)
{
    CS_OutRequest request(CS_RCPtr<CS_Component*>(&m_pinger), static_cast<CS_RequestId>(AreYouThere));
    CS_Channel* channel = request.channel();
    // The reply is tied to the request before execute, which waits for it for at most ms. The
    // boolean must be read before the reply, and then the request, are released.
    CS_InRequest reply(request);
    request.execute(reply, static_cast<int>(ms));
    const bool there = channel->readBoolean();
    reply.release();
    request.release();
    return there;
}

void ComponentPingerLink::endConnection()
{
    CS_RCPtr<CS_Component*> root = m_pinger.getRootOwner();
    auto* connection = dynamic_cast<CS_Connection*>(root.get());
    // The cast also yields null for a null root, so one test covers both cases.
    if (connection == nullptr)
        return;
    if (CS_ConnectionListener* listener = connection->selectListener(nullptr))
        listener->connectionEnded(CS_RCPtr<CS_Connection*>(connection));
}
