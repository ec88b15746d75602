/*
 * Manages the channels through which the threads of this process reach a peer process.
 * getChannel() gives each thread its own channel; channels are found by id in a live map, move to
 * a discarded map when they are asked to release, and end in a closed map once destroyChannel()
 * has closed them. Outgoing data is left to m_outbound and incoming batches to m_reader.
 * initialize() has to run first, since it creates the maps. When release() finds live channels,
 * the bridge's final release waits until destroyChannel() has emptied the live and discarded maps.
 */
#include "cs/bridge/CS_Bridge.h"

#include <climits>

#include "cs/bridge/CS_BridgeBatchReader.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/bridge/CS_BridgeOutbound.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/MultiChannelRequestDispatcherFactory.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/ObjectMap.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

wchar_t const* const CS_Bridge::m_className = L"Corvane::ComponentServer::CS_Bridge";

namespace {

CS_BuiltInClassRegistration g_bridgeClass(CS_Bridge::m_className, &makeBuiltInClass<CS_BridgeClass>);

wchar_t const* const BridgeName = L"Default";
constexpr unsigned long MapCapacity = 5;


// The id halves: this process's own channels lie in one, the peer's in the other.
constexpr int LowHalfEnd = 0x20000000;
// The high half runs from LowHalfEnd + 1 up to and including this value, that is from 0x20000001
// to 0x40000000.
constexpr int HighHalfEnd = 0x40000000;

// Empties the map, dropping its references.
void releaseChannels(CS_Bridge::ChannelMap* map)
{
    if (map != nullptr)
        map->clear();
}

}  // namespace

// The channel maps stay null until initialize() creates them, which is why other methods test for
// them.
CS_Bridge::CS_Bridge()
    : m_outbound(std::make_unique<CS_BridgeOutbound>(*this)),
      m_reader(std::make_unique<CS_BridgeBatchReader>(*this))
{
}

CS_Bridge::~CS_Bridge()
{
    m_outbound->releaseChannels();
    m_peerChannelListenerId = 0;
    m_remoteListenerId = 0;
    m_channelIdRangeEnd = 0;
    // Set before the maps are emptied: from here on getChannel() and createChannel() return null,
    // so nothing set off by a dying channel can add a new one.
    m_releasing = true;
    // A map is null when initialize() never ran or failed early; releaseChannels() passes over it.
    for (ChannelMap* map : {m_liveChannels.get(), m_discardedChannels.get(), m_closedChannels.get()})
        releaseChannels(map);
    if (m_threadChannels)
        m_threadChannels->clear();
    // Only the default factory made in listenerFor() is owned. One installed through
    // setChannelListenerFactory() remains its caller's to delete.
    if (m_ownsFactory)
        delete m_listenerFactory;
    m_listenerFactory = nullptr;
    // Only this bridge's own registration goes: another bridge may hold the name.
    if (m_registered) {
        if (CS_ComponentServer* server = CS_ComponentServer::getServer())
            server->removeBridge(BridgeName);
    }
}

// ---- life cycle ----

void CS_Bridge::initialize()
{
    try {
        CS_Component::initialize();
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        if (server == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // Has to precede the first channel, because createChannel() draws new ids from this id
        // manager.
        getIdManager()->setIdRange(server->getLowId(), server->getHighId());
        m_threadChannels = std::make_unique<ThreadChannelMap>(MapCapacity);
        m_liveChannels = std::make_unique<ChannelMap>(MapCapacity);
        m_discardedChannels = std::make_unique<ChannelMap>(MapCapacity);
        m_closedChannels = std::make_unique<ChannelMap>(MapCapacity);
        // A refused registration is no failure: the bridge goes on without the name, and the flag
        // keeps the destructor from removing someone else's entry.
        m_registered = server->addBridge(BridgeName, this);
        if (!initializeBufferingStreams())
            corvane::throwRecorded(getProgramMonitor());
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::initialize()");
    }
}

bool CS_Bridge::release()
{
    try {
        {
            // Testing and setting the flag under one lock lets exactly one of several concurrent
            // calls do the work; the others return true at once, possibly before the release is
            // complete.
            Synchronized lock(m_mutex);
            if (m_releasing)
                return true;
            m_releasing = true;
        }
        setInactive(true);
        // Leaving the owner may drop the last outside reference, so this one keeps the bridge
        // alive to the end of the method.
        CS_RCPtr<CS_Component*> self(this);
        if (CS_RCPtr<CS_Component*> owner = getOwner())
            owner->removeChild(getId());
        // With live channels the base class's release is left to destroyChannel(), which runs it
        // when the last channel has gone. Without any, no such call would come, so it is done
        // here.
        if (m_liveChannels && m_liveChannels->size() > 0) {
            if (!discardChannels(true))
                corvane::throwRecorded(getProgramMonitor());
        } else if (!CS_Component::release()) {
            corvane::throwRecorded(getProgramMonitor());
        }
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::release ()");
        return false;
    }
}

// ---- channels ----

CS_RCPtr<CS_Channel*> CS_Bridge::getChannel(bool)
{
    if (m_releasing)
        return CS_RCPtr<CS_Channel*>();
    // An inactive bridge, or one whose thread map does not exist yet, leaves the choice of channel
    // to the base class.
    if (isInactive() || !m_threadChannels)
        return CS_Component::getChannel(true);
    std::thread::id thread = std::this_thread::get_id();
    CS_RCPtr<CS_BridgeChannel*> channel;
    // A thread whose channel has been released (by its listener, or by anyone mid-reply) gets a
    // new one: the released one takes no more requests, and the thread would otherwise be left
    // without a way to the peer for good.
    if (m_threadChannels->lookup(thread, &channel) && channel && !channel->isClosing())
        return channel;
    // Id 0 makes createChannel() draw a fresh id, and listener id -1 leaves the channel without a
    // listener.
    channel = createChannel(0, -1);
    if (channel)
        m_threadChannels->add(thread, channel);
    return channel;
}

CS_RCPtr<CS_BridgeChannel*> CS_Bridge::lookupChannel(int id)
{
    CS_RCPtr<CS_BridgeChannel*> channel;
    if (m_liveChannels)
        m_liveChannels->lookup(id, &channel);
    return channel;
}

// Listener id 0 asks the factory for a new listener, while another id must already be registered.
// fromFactory tells createChannel() whether it has to hand the listener back to the factory if a
// later step fails.
CS_ChannelListener* CS_Bridge::listenerFor(CS_BridgeChannel* channel, int listenerId, bool& fromFactory)
{
    CS_ChannelListener* listener = nullptr;
    if (listenerId == 0) {
        CS_ChannelListenerFactory* factory = nullptr;
        {
            // Keeps two threads from both making a default factory. The lock ends before
            // createListener(), which therefore runs without it.
            std::lock_guard<std::mutex> lock(m_listenerFactoryLock);
            if (m_listenerFactory == nullptr) {
                m_listenerFactory = new (std::nothrow) corvane::MultiChannelRequestDispatcherFactory();
                if (m_listenerFactory == nullptr)
                    corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
                m_ownsFactory = true;
            }
            factory = m_listenerFactory;
        }
        listener = factory->createListener(channel);
        fromFactory = listener != nullptr;
    } else if (!lookupListener(listenerId, &listener)) {
        corvane::throwCode(corvane::msg::ListenerNotRegistered, getProgramMonitor());
    }
    // Catches both a factory that produced nothing and a registered entry that is null.
    if (listener == nullptr)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    return listener;
}

CS_RCPtr<CS_BridgeChannel*> CS_Bridge::createChannel(int id, int listenerId)
{
    if (m_releasing)
        return CS_RCPtr<CS_BridgeChannel*>();
    // Kept for the trace entry, because id is overwritten when a new one is drawn.
    int requestedId = id;
    CS_RCPtr<CS_BridgeChannel*> channel;
    CS_ChannelListener* listener = nullptr;
    bool fromFactory = false;
    bool entered = false;
    try {
        if (!m_liveChannels)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        // Ids from 1 up are used as given, such as one named by the peer; 0 and negative values
        // are replaced by a new id.
        if (id < 1) {
            id = static_cast<int>(getIdManager()->createId());
            if (id == 0)
                corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        }
        channel = new (std::nothrow) CS_BridgeChannel(m_ringWaits);
        if (!channel)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        channel->initialize(CS_RCPtr<CS_Bridge*>(this), id);
        if (!m_liveChannels->add(id, channel))
            corvane::throwCode(corvane::msg::LiveMapRefused, getProgramMonitor());
        // From here on a failure also has to take the entry out of the live map.
        entered = true;
        if (listenerId < 0)
            return channel;
        listener = listenerFor(channel, listenerId, fromFactory);
        channel->selectListener(listener);
        return channel;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(getProgramMonitor());
        // A registered listener was not made for this channel, so only one from the factory is
        // given back.
        if (fromFactory && m_listenerFactory != nullptr)
            m_listenerFactory->releaseListener(listener);
        if (channel) {
            CS_RCPtr<CS_BridgeChannel*> current;
            // The entry goes only if it still is this channel. After a refused add the id may
            // belong to another channel, which must stay reachable.
            if (entered && m_liveChannels->lookup(id, &current) && current == channel)
                m_liveChannels->remove(id);
            // The half-made channel holds the bridge; closing it lets go.
            channel->close();
        }
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule,
                                 L"Stack Trace: CS_Bridge::createChannel (id = %d, listenerId = %d)", requestedId,
                                 listenerId);
        corvane::throwRecorded(monitor);
    }
}

bool CS_Bridge::destroyChannel(int id)
{
    // A channel holds the bridge and lets go when it is closed, so without this reference the
    // bridge could be destroyed in the middle of the method.
    CS_RCPtr<CS_Component*> self(this);
    try {
        if (!m_liveChannels)
            return true;
        CS_RCPtr<CS_BridgeChannel*> channel;
        // The discarded map is asked first, and the live map only if the id was not there. An id
        // in neither counts as success, so destroying a channel twice does no harm.
        if (!m_discardedChannels->remove(id, &channel) && !m_liveChannels->remove(id, &channel))
            return true;
        if (channel) {
            channel->close();
            // Keeps the closed channel referenced until onResume() or the destructor empties this
            // map.
            m_closedChannels->add(id, channel);
        }
        // The last channel of a releasing bridge completes the release that release() left open.
        // Both maps must be empty, since a discarded channel may still be on its way out.
        if (m_releasing && m_liveChannels->size() == 0 && m_discardedChannels->size() == 0) {
            if (!CS_Component::release())
                corvane::throwRecorded(getProgramMonitor());
        }
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::destroyChannel (id = %d)", id)
            ->respondToSituation(true);
        return false;
    }
}

bool CS_Bridge::releaseChannel(CS_Channel* channel)
{
    CS_Component::releaseChannel(channel);
    if (channel != nullptr) {
        // Both directions are stopped before onRelease() runs. A null channel goes to the base
        // class only, and the result is true either way.
        channel->stopReading();
        channel->stopWriting();
        channel->onRelease();
    }
    return true;
}

// Works in three passes: it empties the thread map, moves the chosen live channels to the
// discarded map, then asks each discarded channel to release. A refusal is recorded and the next
// channel still gets its turn, while an exception ends the passes; both make the result false.
bool CS_Bridge::discardChannels(bool discardAll)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    bool failed = false;
    try {
        if (!m_liveChannels)
            corvane::throwCode(corvane::msg::MissingObject, monitor);
        ThreadChannelMap::IdIterator threads(m_threadChannels.get());
        for (std::thread::id thread; threads.next(&thread);) {
            if (!m_threadChannels->remove(thread)) {
                monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::NoSuchChannel, nullptr);
                failed = true;
            }
        }
        // Everything goes with discardAll, also ids above both halves, which the peer may name:
        // a channel left live would keep a releasing bridge from its final release for ever.
        int low = 1;
        int high = INT_MAX;
        if (!discardAll) {
            CS_ComponentServer* server = CS_ComponentServer::getServer();
            // The server's upper id limit tells which half is this process's own. A limit of
            // 0x10000000 is not above LowHalfEnd, so ids 1 to 0x20000000 are discarded and the
            // peer's stay live; a higher limit selects the other half. Without a server the low
            // half is assumed.
            bool ownIdsLow = server == nullptr || server->getHighId() <= static_cast<unsigned int>(LowHalfEnd);
            low = ownIdsLow ? 1 : LowHalfEnd + 1;
            high = ownIdsLow ? LowHalfEnd : HighHalfEnd;
        }
        ChannelMap::IdIterator live(m_liveChannels.get());
        for (int id = 0; live.next(&id);) {
            CS_RCPtr<CS_BridgeChannel*> channel;
            // The move comes before the release, so a destroyChannel() call that follows finds the
            // id in the discarded map.
            if (id >= low && id <= high && m_liveChannels->remove(id, &channel))
                m_discardedChannels->add(id, channel);
        }
        ChannelMap::IdIterator discarded(m_discardedChannels.get());
        for (int id = 0; discarded.next(&id);) {
            CS_RCPtr<CS_BridgeChannel*> channel;
            // Channels left in this map by an earlier call are asked again here, and an id that
            // has gone in the meantime is passed over.
            if (m_discardedChannels->lookup(id, &channel) && channel && !channel->release()) {
                monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ChannelRefusedRelease, nullptr);
                failed = true;
            }
        }
        // The channel the reader remembers may be one of those just discarded.
        m_reader->forgetLastChannel();
    } catch (...) {
        corvane::recordCaughtFailure(monitor);
        failed = true;
    }
    if (failed)
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule,
                                 L"Stack Trace: CS_Bridge::discardChannels(discardAll = %d)", discardAll ? 1 : 0);
    return !failed;
}

bool CS_Bridge::onThreadDetach()
{
    if (!m_threadChannels)
        return false;
    CS_RCPtr<CS_BridgeChannel*> channel;
    if (!m_threadChannels->remove(std::this_thread::get_id(), &channel) || !channel)
        return false;
    CS_RCPtr<CS_BridgeChannel*> live;
    // The id may lead to a different channel by now; only the detaching thread's own is removed.
    if (m_liveChannels->lookup(channel->getId(), &live) && live == channel)
        m_liveChannels->remove(channel->getId());
    // Sends what the thread had still buffered. The local reference keeps the channel alive
    // although the maps have let go of it.
    channel->flush();
    return true;
}

bool CS_Bridge::setChannelListenerFactory(CS_ChannelListenerFactory* factory)
{
    std::lock_guard<std::mutex> lock(m_listenerFactoryLock);
    // A factory in place, including the default one, is not replaced directly. With A set, passing
    // B returns false; passing null clears A, and B is then accepted.
    if (factory != nullptr && m_listenerFactory != nullptr)
        return false;
    if (m_ownsFactory)
        delete m_listenerFactory;
    m_listenerFactory = factory;
    m_ownsFactory = false;
    return true;
}

void CS_Bridge::setOwnsListeners(bool owns)
{
    // Passing false is accepted and changes nothing.
    if (owns)
        throw corvane::Exception(L"An invalid ownership flag was passed to CS_Bridge::setOwnsListeners.");
}

// ---- outbound ----

bool CS_Bridge::initializeBufferingStreams()
{
    // The reader is set up only if the output side succeeded; otherwise failure already holds the
    // text to record.
    wchar_t const* failure = m_outbound->initialize() ? nullptr : L"Failed to create batching output stream";
    if (failure == nullptr && m_reader->initialize(failure))
        return true;
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, failure);
    monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::OutOfMemory, nullptr);
    monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::initializeBufferingStreams");
    return false;
}

bool CS_Bridge::lockOutboundResources(int dataType)
{
    return m_outbound->lock(dataType);
}

bool CS_Bridge::unlockOutboundResources()
{
    return m_outbound->unlock();
}

bool CS_Bridge::isOutboundOwner() const
{
    return m_outbound->isOwner();
}

int CS_Bridge::queuedRequests()
{
    return m_outbound->waiting();
}

bool CS_Bridge::setOutboundSocket(DuplicatedSocketInfo const* info, unsigned int number)
{
    try {
        // Null asks for no new socket but for the output that enableDefaultRouting() set aside.
        if (info == nullptr) {
            m_outbound->restoreSetAside();
            return true;
        }
        // The former dedicated output goes before the new socket is taken, so it is not there to
        // fall back on when useSocket() throws and the call returns false.
        m_outbound->dropDedicated();
        m_reader->forgetLastChannel();
        m_outbound->useSocket(info, number);
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::initializeRequestRouting()")
            ->respondToSituation(true);
        return false;
    }
}

bool CS_Bridge::enableDefaultRouting()
{
    return m_outbound->setAside();
}

void CS_Bridge::setBatchDataType(int dataType)
{
    m_outbound->setDataType(dataType);
}

bool CS_Bridge::enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush)
{
    return m_outbound->enqueue(channel, bytes, length, flush);
}

// ---- suspension and resumption ----

bool CS_Bridge::onSuspend()
{
    try {
        dropVersionsOfClassesInPeerProcess();
        // This result is checked only after the channels have been discarded and setInactive() was
        // called, so a failing base class does not skip those steps.
        bool ok = CS_Component::onSuspend();
        // With false, only ids from this process's own half are discarded; the peer's channels
        // stay live.
        if (!discardChannels(false))
            corvane::throwCode(corvane::msg::NoSuchChannel, getProgramMonitor());
        setInactive(false);
        if (!ok)
            corvane::throwRecorded(getProgramMonitor());
        return true;
    } catch (...) {
        setInactive(false);
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::onSuspend ()");
        return false;
    }
}

bool CS_Bridge::onResume(ClientRoles const& roles)
{
    try {
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        if (server == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        m_reader->forgetLastChannel();
        // Lets go of the channels that destroyChannel() closed before the resumption.
        releaseChannels(m_closedChannels.get());
        // Only a server with the id range 1 to 0x10000000 runs the CS_Component version; with
        // another range the call goes straight to the CS_SessionComponent one.
        bool ok = server->getLowId() == 1 && server->getHighId() == 0x10000000 ? CS_Component::onResume(roles)
                                                                                 : CS_SessionComponent::onResume(roles);
        if (!ok)
            corvane::throwRecorded(getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Bridge::onResume(clientRoles = %d)",
                                 roles.m_roles);
        return false;
    }
}

bool CS_Bridge::onRefresh()
{
    if (CS_Component::onRefresh())
        return true;
    getProgramMonitor()->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Bridge::onRefresh()");
    return false;
}

void CS_Bridge::resume(ClientRoles const& roles, int timeout)
{
    try {
        if (m_liveChannels) {
            ChannelMap::Iter live(m_liveChannels.get());
            CS_RCPtr<CS_BridgeChannel*> channel;
            // The live channels are reconnected before the base class resumes. The first one that
            // refuses ends the call with an exception, and the rest are not tried.
            while (live.next(nullptr, &channel)) {
                if (channel && !channel->reconnectChannel())
                    corvane::throwCode(corvane::msg::NoMark, getProgramMonitor());
            }
        }
        CS_Component::resume(roles, timeout);
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_Bridge::resume (clientRoles = %d, timeout = %d)", roles.m_roles, timeout);
    }
}
