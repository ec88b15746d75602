// The bridge's own requests: request 1 carries the batches, request 2 names the listener for the
// channels the peer opens, requests 3 to 5 are served by routers.

#include <algorithm>
#include <climits>
#include <cwchar>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeBatchReader.h"
#include "cs/bridge/CS_BridgeOutbound.h"
#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/UTL_String.h"

using corvane::FrameworkModule;

// Reads each request's arguments in the order the sender wrote them, calls the handler that a
// router overrides, and releases the request. Ids without a case go to the component's own
// handling. Exceptions meet in one catch block, which records them unless the batch reader merely
// ran out of data.
void CS_Bridge::processRequest(CS_InRequest& request)
{
    CS_RequestId id = request.getRequestId();
    try {
        CS_Channel* channel = request.channel();
        switch (id) {
        case RouteRequests:
            onRouteRequests(request, 0);
            request.release();
            break;
        case SetChannelListener: {
            int listenerId = channel->readInt();
            int idBase = channel->readInt();
            int idCount = channel->readInt();
            // Released before the handler runs, unlike in the other cases: a router's handler
            // sends a request to each allowed linked connection, and the incoming one is not held
            // for that long.
            request.release();
            onSetChannelListener(listenerId, idBase, idCount);
            break;
        }
        case SendRequests: {
            int dataType = channel->readInt();
            int payloadSize = channel->readInt();
            int messageCount = channel->readInt();
            int bufferId = channel->readInt();
            onSendRequests(dataType, payloadSize, messageCount, bufferId);
            request.release();
            break;
        }
        case Connect: {
            UTL_String host(request.readUTF());
            int port = channel->readInt();
            onConnect(host, port);
            request.release();
            break;
        }
        case Duplicate: {
            unsigned int routerId = static_cast<unsigned int>(channel->readInt());
            unsigned int timeout = static_cast<unsigned int>(channel->readInt());
            CS_ClassVersionMap a;
            CS_ClassVersionMap b;
            a << channel;
            b << channel;
            // Stands for a handler that returns false without giving a reason.
            // CS_BridgeRouter::onDuplicate overwrites it when the failure it caught has a non-zero
            // code.
            m_duplicateRefusal = corvane::msg::UnexpectedFailure;
            bool ok = onDuplicate(routerId, timeout, a, b);
            CS_OutRequest reply(request);
            // The framework's status layout: a refusal carries its error code.
            channel->writeBoolean(ok);
            // duplicate() on the other side reads the same layout: true is followed by the map b,
            // false by one int. A change here needs the same change there.
            if (ok)
                b >> channel;
            else
                channel->writeInt(static_cast<int>(m_duplicateRefusal));
            reply.execute();
            request.release();
            reply.release();
            break;
        }
        default:
            CS_Component::processRequest(request);
            break;
        }
    } catch (...) {
        if (CS_BridgeBatchReader::caughtWouldBlock()) {
            // The connection dispatches the same request again once more data has arrived.
            request.release();
            throw;
        }
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtOnce(getProgramMonitor());
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::processRequest(requestId: %d)", id);
        corvane::throwRecorded(monitor);
    }
}

// Takes the listener id and a block of channel ids counted from this server's low id. With low id
// 1, base 256 and count 255 the range is 257 to 512. A failure is recorded and logged, not thrown,
// so the caller is not told.
void CS_Bridge::onSetChannelListener(int listenerId, int idBase, int idCount)
{
    try {
        CS_ChannelListener* listener = nullptr;
        if (!lookupListener(listenerId, &listener) || listener == nullptr)
            corvane::throwCode(corvane::msg::ListenerNotRegistered, getProgramMonitor());
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        if (server == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // The block comes from the host. Channel ids are positive ints, so an end past INT_MAX is
        // cut back to it: the peer's own sender asks for the count 0x7fffffff, "as far as ids
        // go". Only a block with no id left in it is refused.
        long long low = static_cast<long long>(server->getLowId()) + idBase;
        // Summed in long long because the total can pass INT_MAX: low id 1, base 0 and count
        // 0x7fffffff give 0x80000000, which is cut to 0x7fffffff.
        long long end = std::min<long long>(low + idCount, INT_MAX);
        // A count of 0 passes, because low then equals end. Nothing is stored before this check,
        // so a refused block leaves the earlier listener and range in place.
        if (idBase < 0 || idCount < 0 || low > end)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        m_peerChannelListenerId = listenerId;
        m_channelIdRangeEnd = static_cast<int>(end);
        getIdManager()->setIdRange(static_cast<unsigned int>(low), static_cast<unsigned int>(end));
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        logError(L"An error occurred in CS_Bridge::onSetChannelListener().");
    }
}

void CS_Bridge::onSendRequests(int, int, int, int)
{
    throw corvane::Exception(corvane::msg::NotOffered, nullptr);
}

void CS_Bridge::onConnect(UTL_String const&, int)
{
    throw corvane::Exception(corvane::msg::NotOffered, nullptr);
}

bool CS_Bridge::onDuplicate(unsigned int, unsigned int, CS_ClassVersionMap&, CS_ClassVersionMap&)
{
    throw corvane::Exception(corvane::msg::NotOffered, nullptr);
}

// Writes request 2 straight to the outbound channel instead of building a CS_OutRequest, so it
// must hold the outbound resources from the first write to the flush. Failures are recorded and
// come back as false.
bool CS_Bridge::setRemoteChannelListener(int listenerId)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    bool failed = false;
    bool locked = false;
    try {
        if (m_remoteListenerId != 0 && m_remoteListenerId != listenerId)
            corvane::throwCode(corvane::msg::MissingObject, monitor);
        if (!lockOutboundResources(SetChannelListener))
            corvane::throwRecorded(monitor);
        locked = true;
        CS_RCPtr<CS_Channel*> channel = m_outbound->channel();
        if (!channel)
            corvane::throwCode(corvane::msg::NoChannel, monitor);
        channel->writeComponent(CS_RCPtr<CS_Component*>(this), SetChannelListener);
        channel->writeInt(listenerId);
        channel->writeInt(0);
        channel->writeInt(m_channelIdRangeEnd);
        channel->flush();
        // Stored only after the flush, so a failed send leaves the old value and the call can be
        // repeated.
        m_remoteListenerId = listenerId;
    } catch (...) {
        corvane::recordCaughtFailure(monitor);
        failed = true;
    }
    // Given up also after a failure: a hold kept would stop every other writer of the bridge.
    if (locked && !unlockOutboundResources())
        failed = true;
    if (!failed)
        return true;
    monitor->respondToSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::ListenerNotSet, L"%d", listenerId);
    return false;
}

// The request is executed without a reply, so a normal return says that it was sent, not that the
// peer has reached the host. A failure on the way becomes one exception that names host and port.
void CS_Bridge::connect(UTL_String const& host, int port)
{
    try {
        int revision = 0;
        if (!peerBridgeRevision(revision))
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (revision <= 2)
            corvane::throwCode(corvane::msg::NotOffered, getProgramMonitor());
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CS_Component::getChannel(true), Connect);
        request.channel()->writeUTF(host.w_str());
        request.channel()->writeInt(port);
        request.execute();
        request.release();
    } catch (...) {
        throw corvane::Exception(L"Failed to connect to %s on port %d.", host.w_str(), port);
    }
}

// Makes a new router under this bridge's owner. If the peer is a router too, it is asked to link
// its side and b is read back from its reply; otherwise the versions are settled locally. On
// failure the new router is released before the exception goes on.
CS_RCPtr<CS_BridgeRouter*> CS_Bridge::duplicate(CS_ClassVersionMap& a, CS_ClassVersionMap& b, unsigned int ms)
{
    CS_RCPtr<CS_BridgeRouter*> router;
    try {
        CS_RCPtr<CS_Component*> owner = getOwner();
        if (!owner)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        CS_RCPtr<CS_ClassFactory*> factory = owner->getClassFactory(CS_BridgeRouter::m_className, getRemoteClassName(), true);
        if (!factory)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        router = CS_RCPtr<CS_BridgeRouter*>(dynamic_cast<CS_BridgeRouter*>(factory->newInstance(0).get()));
        if (!router)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        router->setOwnsListeners(m_ownsListeners);
        wchar_t const* peerClass = getRemoteClassName();
        // With a peer that is no router, or whose class is unknown, no request is sent: a goes to
        // the new router, and b is merged with the versions of the root owner's peer, if there are
        // any.
        if (peerClass == nullptr || std::wcscmp(peerClass, CS_BridgeRouter::m_className) != 0) {
            router->setVersionsOfClassesInPeerProcess(a, ExecuteRemotely);
            CS_RCPtr<CS_Component*> root = getRootOwner();
            if (CS_ClassVersionMap* rootVersions = root ? root->getVersionsOfClassesInPeerProcess() : nullptr)
                b.mergeToLowestRevision(*rootVersions);
            return router;
        }
        int revision = 0;
        if (!peerBridgeRevision(revision))
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (revision < 3)
            corvane::throwCode(corvane::msg::NotOffered, getProgramMonitor());
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CS_Component::getChannel(true), Duplicate);
        CS_Channel* channel = request.channel();
        // The peer finds its end by this id: onDuplicate looks it up among the children of its
        // root owner.
        channel->writeInt(static_cast<int>(router->getId()));
        channel->writeInt(static_cast<int>(ms));
        a >> channel;
        b >> channel;
        CS_InRequest reply(request);
        request.execute(reply, static_cast<int>(ms));
        // On a refusal one int follows in place of the map. Reply and request are released here
        // because the catch block cannot reach them.
        if (!channel->readBoolean()) {
            int code = channel->readInt();
            reply.release();
            request.release();
            throw corvane::Exception(L"An error (%d) occurred in the remote process.", code);
        }
        b << channel;
        reply.release();
        request.release();
        return router;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        if (router)
            router->release();
        logError(L"Failed to duplicate bridge %d.", getId());
        corvane::throwRecorded(monitor);
    }
}

// False when the peer's version map is absent or does not list the bridge class. revision is then
// left as it was, so callers must test the result first.
bool CS_Bridge::peerBridgeRevision(int& revision)
{
    if (getVersionsOfClassesInPeerProcess() == nullptr)
        return false;
    CS_Version version;
    if (!lookupVersionOfClassInPeerProcess(m_className, version))
        return false;
    revision = version.getRevisionNumber();
    return true;
}

// Fits the outbound writer to the peer each time its versions are set. Partial batches need a map
// that was accepted and lists a bridge of revision 2 or later; otherwise they are turned off.
// m_outbound must exist by then.
bool CS_Bridge::setVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map, MethodExecuteOptions options)
{
    bool ok = CS_SessionComponent::setVersionsOfClassesInPeerProcess(map, options);
    m_outbound->writer().setSequenceNumbers(false);
    int revision = 0;
    m_outbound->writer().setPeerAcceptsPartialBatches(ok && peerBridgeRevision(revision) && revision > 1);
    return ok;
}
