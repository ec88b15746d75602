// Relay connections and the release of linked routers: a router asked to connect opens a second
// connection with a router of its own and links the two; linked routers that own each other
// are released together, each once.

#include <mutex>

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

namespace {

constexpr unsigned int ToleratedReleaseFailures[] = {corvane::msg::BadInput, corvane::msg::RequestNotSent};
// Ids of the components that this process creates on a relay connection.
constexpr unsigned int RelayLowId = 0x30000001;
constexpr unsigned int RelayHighId = 0x40000000;

std::mutex g_makerLock;
CS_BridgeRouter::RelayNegotiatorMaker g_relayNegotiatorMaker;

// Calls the maker while holding g_makerLock, so a maker must not call setRelayNegotiatorMaker: a
// std::mutex cannot be taken twice by one thread.
CS_RCPtr<corvane::ProtocolNegotiator*> relayNegotiator()
{
    std::lock_guard<std::mutex> lock(g_makerLock);
    if (g_relayNegotiatorMaker)
        return g_relayNegotiatorMaker();
    return CS_RCPtr<corvane::ProtocolNegotiator*>(
        new corvane::QVPClientNegotiator(CS_BridgeRouter::RelayOptions, nullptr));
}

}  // namespace

// An empty maker brings back the default negotiator.
void CS_BridgeRouter::setRelayNegotiatorMaker(RelayNegotiatorMaker maker)
{
    std::lock_guard<std::mutex> lock(g_makerLock);
    g_relayNegotiatorMaker = std::move(maker);
}

// ---- relay connections ----

void CS_BridgeRouter::onConnect(UTL_String const& host, int port)
{
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    bool ownHost = server != nullptr && server->getLocalHostName().length() > 0 && host == server->getLocalHostName();
    // No second connection is opened for an empty name or the server's own. As a terminal router
    // this one then handles its peer's traffic itself, like a plain bridge.
    if (host.length() == 0 || ownHost) {
        m_terminal = true;
        return;
    }
    try {
        openRelay(host, port);
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        logError(L"Failed to open a relay connection to %s on port %d.", host.w_str(), port);
        // The sender of the request reads no reply that could carry the failure, so the router
        // stays in use and serves its peer locally.
        m_terminal = true;
    }
}

void CS_BridgeRouter::openRelay(UTL_String const& host, int port)
{
    CS_RCPtr<CS_Connection*> client(dynamic_cast<CS_Connection*>(getRootOwner().get()));
    if (!client)
        corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
    // Made before the connection, so that a failure up to here leaves no connection to destroy;
    // after create() the catch block below takes care of the relay.
    CS_RCPtr<corvane::ProtocolNegotiator*> negotiator = relayNegotiator();
    if (!negotiator)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    CS_RCPtr<CS_Connection*> relay = CS_Connection::create();
    try {
        relay->connect(host.w_str(), port, negotiator);
        // Set before the factory makes the first component, so that its id already comes from this
        // range.
        relay->setIdRange(RelayLowId, RelayHighId);
        CS_RCPtr<CS_ClassFactory*> factory = relay->getClassFactory(m_className, CS_Bridge::m_className, true);
        CS_RCPtr<CS_Component*> made = factory->newInstance(0);
        CS_RCPtr<CS_BridgeRouter*> far(dynamic_cast<CS_BridgeRouter*>(made.get()));
        if (!far)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // Marks the router on the relay connection, not this one. release() takes down the
        // connection of a marked router only, so the client's connection is left alone.
        far->m_relayEnd = true;
        CS_RCPtr<CS_BridgeRouter*> self(this);
        if (!addListener(far) || !far->addListener(self))
            corvane::throwRecorded(getProgramMonitor());
        // With ownership on both sides, releasing either router releases the other.
        setOwnsListeners(true);
        far->setOwnsListeners(true);
        // Each end works with the versions of the other end.
        if (CS_ClassVersionMap* clientVersions = client->getVersionsOfClassesInPeerProcess())
            far->setVersionsOfClassesInPeerProcess(*clientVersions, ExecuteRemotely);
        if (CS_ClassVersionMap* hostVersions = relay->getVersionsOfClassesInPeerProcess())
            setVersionsOfClassesInPeerProcess(*hostVersions, ExecuteRemotely);
    } catch (...) {
        CS_Connection::destroy(relay, true);
        throw;
    }
    // The client is the far end of the client's connection.
    logInfo(L"Relaying connection from client at %s to host at %s.", client->getPeerAddressString().w_str(), host.w_str());
}

// routerId names a router that already exists on this connection. Each linked router is duplicated
// on its own connection, and each duplicate is linked with that child in both directions.
// duplicate() may change b, which processRequest sends back. A failure gives false, with its code
// left in m_duplicateRefusal.
bool CS_BridgeRouter::onDuplicate(unsigned int routerId, unsigned int timeout, CS_ClassVersionMap& a, CS_ClassVersionMap& b)
{
    try {
        CS_RCPtr<CS_Component*> root = getRootOwner();
        if (!root)
            corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
        CS_RCPtr<CS_BridgeRouter*> child;
        try {
            // A CS_Exception from getChild and a child that is no router both end as NoSuchId
            // below.
            child = CS_RCPtr<CS_BridgeRouter*>(dynamic_cast<CS_BridgeRouter*>(root->getChild(routerId).get()));
        } catch (CS_Exception&) {
        }
        if (!child)
            corvane::throwCode(corvane::msg::NoSuchId, getProgramMonitor());
        child->setOwnsListeners(m_ownsListeners);
        // Walks a copy of the links, because duplicate() may wait for a peer and must not hold the
        // map's lock meanwhile.
        for (CS_RCPtr<CS_BridgeRouter*> const& linked : linkedRouters()) {
            CS_RCPtr<CS_BridgeRouter*> duplicate = linked->duplicate(a, b, timeout);
            // A duplicate on a relay connection counts as a far end too; without the mark the
            // connection would stay open if the duplicate were the last bridge to be released.
            duplicate->m_relayEnd = linked->m_relayEnd.load();
            duplicate->addListener(child);
            child->addListener(duplicate);
        }
        return true;
    } catch (...) {
        corvane::CaughtFailure failure = corvane::CaughtFailure::current();
        // With code 0 the UnexpectedFailure set by processRequest stands and goes to the peer.
        if (failure.code() != 0)
            m_duplicateRefusal = failure.code();
        corvane::recordCaughtFailure(getProgramMonitor());
        logError(L"Failed to duplicate bridge %d.", routerId);
        return false;
    }
}

// ---- release ----

bool CS_BridgeRouter::release()
{
    std::vector<CS_RCPtr<CS_BridgeRouter*>> popped;
    {
        // The map's lock is taken first, then m_mutex. The flag is tested and set in one step, so
        // of two threads only one goes on, and a later call returns true at once.
        ListenerMap::Iter lock(&m_listeners);
        {
            Synchronized once(m_mutex);
            if (m_released)
                return true;
            m_released = true;
        }
        unsigned long count = m_listeners.size();
        CS_RCPtr<CS_BridgeRouter*> linked;
        for (unsigned long i = 0; i < count && removeListener(&linked); ++i)
            popped.push_back(linked);
    }
    // The popped routers no longer list this one, so a pair that owns each other is released
    // once each; their calls run without this router's lock.
    for (CS_RCPtr<CS_BridgeRouter*> const& linked : popped) {
        // If A and B own each other, A pops B here and B drops A, so B's own release() finds no A
        // to release and the calls do not go round in a circle.
        if (!linked || !linked->removeListener(this) || !m_ownsListeners)
            continue;
        // Must come before release(), since releasePeer on a released router returns true without
        // sending. The next line calls release() even if this one failed.
        bool failed = !linked->releasePeer(nullptr);
        failed = !linked->release() || failed;
        if (failed) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = linked->getProgramMonitor();
            monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_BridgeRouter::release () (1)");
            monitor->reset();
        }
    }
    // Fetched before CS_Bridge::release(), while the router still has its place on the connection;
    // the reference is needed afterwards.
    CS_RCPtr<CS_Connection*> relay = relayConnection();
    bool released = CS_Bridge::release();
    // Nothing else uses a relay connection: with its last bridge gone, its socket and reading
    // thread would stay for nobody.
    if (relay && !holdsBridges(*relay) && !CS_Connection::destroy(relay, true))
        released = false;
    if (released)
        return true;
    getProgramMonitor()->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_BridgeRouter::release () (2)");
    return false;
}

bool CS_BridgeRouter::holdsBridges(CS_Component& owner)
{
    // A snapshot that failed (-1) leaves the connection be.
    auto const isBridge = [](CS_Component& child) { return dynamic_cast<CS_Bridge*>(&child) != nullptr; };
    // With two bridges left on a relay, the first release still counts one and leaves the
    // connection open; the second counts none, and the connection is destroyed.
    return owner.countChildren(isBridge) != 0;
}

CS_RCPtr<CS_Connection*> CS_BridgeRouter::relayConnection()
{
    if (!m_relayEnd)
        return CS_RCPtr<CS_Connection*>();
    return CS_RCPtr<CS_Connection*>(dynamic_cast<CS_Connection*>(getRootOwner().get()));
}

bool CS_BridgeRouter::releasePeer(CS_Channel* channel)
{
    if (isReleased())
        return true;
    try {
        CS_RCPtr<CS_Channel*> target = channel != nullptr ? CS_RCPtr<CS_Channel*>(channel) : getChannel(true);
        if (!target)
            return true;
        if (CS_Component::releasePeer(target))
            return true;
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        unsigned int code = monitor->getLastError();
        for (unsigned int tolerated : ToleratedReleaseFailures) {
            if (code == tolerated) {
                monitor->reset();
                return true;
            }
        }
        // Thrown into this method's own catch block, which records the failure and answers false.
        corvane::throwCode(static_cast<int>(code), monitor);
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor())
            ->recordSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::StepFailed, L"%s", L"BridgeRouter::releasePeer ()");
        return false;
    }
}

bool CS_BridgeRouter::onSuspend()
{
    try {
        // A router that was already released gets true at once from release(), so suspending it
        // succeeds as well.
        if (!release())
            corvane::throwRecorded(getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::onSuspend ()");
        return false;
    }
}
