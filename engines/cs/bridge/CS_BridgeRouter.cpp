/*
 * Keeps a router's links to other routers and uses them to pass on channel listeners and class
 * versions. The links live in one map keyed by router address; an iterator on it serves as its
 * lock, which also covers the block counter and the change of filter. Requests to other
 * connections go out from a copy of the links, so that the lock is not held while sending. A link
 * points one way, so two routers that work together each list the other. Transfers need a filter,
 * which initialize() installs as its last step.
 */
#include "cs/bridge/CS_BridgeRouter.h"

#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

wchar_t const* const CS_BridgeRouter::m_className = L"Corvane::ComponentServer::CS_BridgeRouter";

namespace {

CS_BuiltInClassRegistration g_routerClass(CS_BridgeRouter::m_className, &makeBuiltInClass<CS_BridgeRouterClass>);


// Framework requests that a router keeps to itself: release, suspend, resume, refresh, event.
constexpr int OwnDataType = 6;
constexpr int OwnRequests[] = {0x1000, 0x1004, 0x1005, 0x1006, 0x100F};
constexpr int ReplyDataType = 3;

}  // namespace

CS_BridgeRouter::CS_BridgeRouter() = default;

CS_BridgeRouter::~CS_BridgeRouter()
{
    {
        Synchronized lock(m_mutex);
        m_released = true;
    }
    m_filter = nullptr;
    m_loopbackChannelId = 0;
    m_terminal = false;
    // A router that still lists this one would hold a link to a router that is gone.
    unsigned long bound = std::max(256UL, 2 * m_listeners.size());
    CS_RCPtr<CS_BridgeRouter*> linked;
    for (unsigned long i = 0; i < bound && removeListener(&linked); ++i) {
        if (linked)
            linked->removeListener(this);
        linked.reset();
    }
}

int CS_BridgeRouter::getDataType(int requestId) const
{
    for (int own : OwnRequests) {
        if (requestId == own)
            return OwnDataType;
    }
    if (requestId == corvane::ReplyRequestId)
        return ReplyDataType;
    return getClass() != nullptr ? getClass()->getDefaultRequestRouting() : 2;
}

void CS_BridgeRouter::initialize()
{
    try {
        CS_Bridge::initialize();
        CS_RCPtr<CS_BridgeChannel*> loopback = createChannel(0, -1);
        if (!loopback)
            corvane::throwRecorded(getProgramMonitor());
        loopback->setLoopback(true);
        m_loopbackChannelId = loopback->getId();
        // Set last: without a filter isAllowedTransfer refuses, so the default filter lets nothing
        // through before the loopback channel exists.
        m_filter = &m_defaultFilter;
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::initialize()");
    }
}

bool CS_BridgeRouter::isReleased()
{
    Synchronized lock(m_mutex);
    return m_released;
}

// ---- linked routers ----

bool CS_BridgeRouter::addListener(CS_RCPtr<CS_BridgeRouter*> const& router)
{
    try {
        if (!router)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        // The key is the plain address, the value a counted reference, so a link keeps the other
        // router alive. Two routers that list each other stay alive until one side is unlinked.
        if (!m_listeners.add(router.get(), router))
            corvane::throwCode(corvane::msg::ListenerNotAdded, getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::addListener ()")
            ->respondToSituation(true);
        return false;
    }
}

bool CS_BridgeRouter::lookupListener(CS_BridgeRouter const* key, CS_RCPtr<CS_BridgeRouter*>* router)
{
    if (router == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
    return m_listeners.lookup(key, router);
}

bool CS_BridgeRouter::removeListener(CS_BridgeRouter* router)
{
    if (router == nullptr)
        return false;
    // Held to the end of the method, so that lookup, removal and the test for the last link see
    // the same map. The reference in linked keeps the router alive while its entry goes.
    ListenerMap::Iter lock(&m_listeners);
    CS_RCPtr<CS_BridgeRouter*> linked;
    if (!m_listeners.lookup(router, &linked) || !(linked == router))
        return false;
    m_listeners.remove(router);
    if (m_listeners.size() == 0)
        dropVersionsOfClassesInPeerProcess();
    return true;
}

bool CS_BridgeRouter::removeListener(CS_RCPtr<CS_BridgeRouter*>* router)
{
    if (router == nullptr)
        return false;
    // The reference is copied to the caller before the entry is removed, so the router outlives
    // its entry. Unlike the overload above, this one leaves the class versions alone; the
    // destructor and release() use it to empty the map.
    ListenerMap::Iter first(&m_listeners);
    CS_BridgeRouter const* key = nullptr;
    if (!first.next(&key, router))
        return false;
    return m_listeners.remove(key);
}

void CS_BridgeRouter::setOwnsListeners(bool owns)
{
    m_ownsListeners = owns;
}

CS_DataFilter* CS_BridgeRouter::setDataFilter(CS_DataFilter* filter)
{
    ListenerMap::Iter lock(&m_listeners);
    // isAllowedTransfer loads the pointer without this lock, so a check already under way may
    // still use the filter returned here.
    return m_filter.exchange(filter);
}

int CS_BridgeRouter::getNumberOfEnabledListeners()
{
    int enabled = 0;
    ListenerMap::Iter walk(&m_listeners);
    CS_RCPtr<CS_BridgeRouter*> linked;
    while (walk.next(nullptr, &linked)) {
        // What counts is the linked router's own filter; this router's filter plays no part.
        CS_DataFilter* filter = linked ? linked->m_filter.load() : nullptr;
        if (filter != nullptr && filter->isOpen())
            ++enabled;
    }
    return enabled;
}

bool CS_BridgeRouter::isAllowedTransfer(CS_BridgeRouter const* source, CS_BridgeRouter const* target, int dataType) const
{
    if (target == nullptr)
        return false;
    // Each pointer is loaded once, so the null test and the call use the same filter even if
    // setDataFilter swaps it in between. One refusal is enough to stop the transfer.
    CS_DataFilter* theirs = target->m_filter.load();
    CS_DataFilter* ours = m_filter.load();
    if (theirs == nullptr || ours == nullptr)
        return false;
    return theirs->isAllowedTransfer(source, target, dataType) && ours->isAllowedTransfer(source, target, dataType);
}

std::vector<CS_RCPtr<CS_BridgeRouter*>> CS_BridgeRouter::linkedRouters()
{
    std::vector<CS_RCPtr<CS_BridgeRouter*>> routers;
    ListenerMap::Iter walk(&m_listeners);
    CS_RCPtr<CS_BridgeRouter*> linked;
    while (walk.next(nullptr, &linked)) {
        if (linked)
            routers.push_back(linked);
    }
    return routers;
}

// ---- channel listeners and versions ----

void CS_BridgeRouter::onSetChannelListener(int listenerId, int idBase, int idCount)
{
    if (m_terminal) {
        CS_Bridge::onSetChannelListener(listenerId, idBase, idCount);
        return;
    }
    try {
        // Sent without the map's lock: a linked connection that is slow to take the request
        // must not hold up the routers' links.
        for (CS_RCPtr<CS_BridgeRouter*> const& linked : linkedRouters()) {
            if (!isAllowedTransfer(this, linked, 2))
                continue;
            int block = 0;
            {
                ListenerMap::Iter lock(&m_listeners);
                // The highest block number allowed is INT_MAX / 256 - 1 = 8388606; its block
                // starts at 2147483136 and still ends below INT_MAX.
                if (m_blockCounter > INT_MAX / BlockStride - 1)
                    corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
                // Block 0 starts at 0, block 1 at 256, block 2 at 512. The counter is not reset
                // here, so a second request from the peer gives the same routers new blocks.
                block = m_blockCounter++;
            }
            linked->setChannelListener(this, listenerId, block * BlockStride, BlockIds);
        }
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        logError(L"An error occurred in CS_BridgeRouter::onSetChannelListener.");
    }
}

// Writes the three ints in the order in which processRequest reads them, and reads no reply. The
// component parameter is not used here.
void CS_BridgeRouter::setChannelListener(CS_Component*, int listenerId, int idBase, int idCount)
{
    try {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CS_Component::getChannel(true), SetChannelListener);
        request.channel()->writeInt(listenerId);
        request.channel()->writeInt(idBase);
        request.channel()->writeInt(idCount);
        request.execute();
        request.release();
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordWithTrace(
            getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeRouter::setChannelListener (listenerID = %d",
            listenerId);
        monitor->respondToSituation(false);
        corvane::throwRecorded(monitor);
    }
}

// A linked router that answers false does not keep the versions from the others; the failure is
// logged once, after the loop.
void CS_BridgeRouter::onSetVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map)
{
    bool failed = false;
    for (CS_RCPtr<CS_BridgeRouter*> const& linked : linkedRouters()) {
        if (!linked->setVersionsOfClassesInPeerProcess(map, ExecuteRemotely))
            failed = true;
    }
    if (failed)
        logError(L"CS_BridgeRouter failed to set versions of classes in peer process.");
}
