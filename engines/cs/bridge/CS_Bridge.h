#pragma once
// The component that lets many threads talk to the peer process over one connection at once:
// every thread writes through a virtual channel of its own (CS_BridgeChannel) whose bytes travel
// to the peer bridge in batches (request 1); channels that the peer opens arrive as new channel
// ids in the peer's batches and are served by a channel listener.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "cs/bridge/CS_BridgeInboundChannels.h"
#include "cs/bridge/CS_BridgeRingWaits.h"
#include "cs/bridge/CS_BridgeWire.h"
#include "cs/component/CS_InstantiatorOf.h"
#include "cs/component/CS_SessionComponent.h"

class CS_BridgeBatchReader;
class CS_BridgeChannel;
class CS_BridgeOutbound;
class CS_BridgeRouter;
class CS_ChannelListenerFactory;
class CS_ProgramMonitor;
class UTL_String;
struct DuplicatedSocketInfo;
template <typename K, typename V>
class TObjectMap;

class CS_Bridge : public CS_SessionComponent, public CS_BridgeInboundChannels {
public:
    static wchar_t const* const m_className;

    // The batch: at most BatchPayloadLimit payload bytes (plus room for the last message's
    // header); a message names its channel with ChannelMarker (see CS_BridgeWire).
    static constexpr int BatchPayloadLimit = CS_BridgeWire::BatchPayloadLimit;
    static constexpr int MessageHeaderRoom = CS_BridgeWire::MessageHeaderRoom;
    static constexpr int ChannelMarker = CS_BridgeWire::ChannelMarker;
    // Inbound bytes of one channel are gathered here before one ring write.
    static constexpr int StagingSize = CS_BridgeWire::StagingSize;

    // The bridge's own requests.
    enum Request { RouteRequests = CS_BridgeWire::RouteRequests, SetChannelListener = 2, SendRequests = 3, Connect = 4, Duplicate = 5 };

    using ChannelMap = TObjectMap<int, CS_RCPtr<CS_BridgeChannel*>>;
    using ThreadChannelMap = TObjectMap<std::thread::id, CS_RCPtr<CS_BridgeChannel*>>;

    CS_Bridge();
    ~CS_Bridge() override;

    // ---- life cycle ----

    // The component's start, the id range of the component server, the channel maps, the
    // registration under "Default" (a taken name leaves the bridge unregistered) and the batch
    // streams. Throws CS_Exception after recording.
    void initialize() override;
    // Marks the bridge releasing and discards every channel; the component's final release
    // follows the destruction of the last channel (at once without channels). False after
    // recording; true when the bridge was releasing already.
    bool release() override;
    bool isReleasing() const { return m_releasing.load(); }

    // ---- channels ----

    // The calling thread's channel, made on first use (a new id, no listener); none while the
    // bridge is releasing or inactive.
    CS_RCPtr<CS_Channel*> getChannel(bool create) override;
    // A new live channel under id (a new id when id is below 1) with its listener: none for a
    // negative listenerId, the listener factory's for 0 (the bridge makes a dispatcher factory
    // when it has none), the owner connection's registered listener otherwise. Null while the
    // bridge is releasing; throws CS_Exception after recording.
    virtual CS_RCPtr<CS_BridgeChannel*> createChannel(int id, int listenerId);
    // Takes the channel out of service, closes it and keeps it among the closed channels; the
    // last one destroyed while the bridge is releasing ends the bridge. False after reporting.
    bool destroyChannel(int id) override;
    // Hands the channel to the owner, then ends its reading, writing and outbound hold.
    bool releaseChannel(CS_Channel* channel) override;
    // Releases the channels of this process's id half (every channel with discardAll) and
    // forgets the per-thread channels. True when nothing was recorded.
    bool discardChannels(bool discardAll);
    // Takes the calling thread's channel out of service after flushing it; true when the thread
    // had one.
    bool onThreadDetach();
    // The live channel with that id, or null.
    CS_RCPtr<CS_BridgeChannel*> lookupChannel(int id);
    // Installs factory when none is installed or factory is null; false, keeping the installed
    // one, otherwise. The factory stays the caller's.
    virtual bool setChannelListenerFactory(CS_ChannelListenerFactory* factory);
    // A plain bridge never owns its listeners: true throws corvane::Exception.
    virtual void setOwnsListeners(bool owns);
    bool ownsListeners() const { return m_ownsListeners; }
    // The listener id given to the channels that the peer opens.
    int getPeerChannelListenerId() const { return m_peerChannelListenerId.load(); }
    // Ring time-outs of the channels made from now on (tests make them short).
    void setRingWaits(CS_BridgeRingWaits waits) { m_ringWaits = waits; }

    // ---- outbound (see CS_BridgeOutbound, which the bridge's channels use directly) ----

    CS_BridgeOutbound& outbound() { return *m_outbound; }
    // The outbound lock, taken and given up by the calling thread; false after recording.
    bool lockOutboundResources(int dataType);
    bool unlockOutboundResources();
    bool isOutboundOwner() const;
    // How many requests wait for the lock's holder now.
    int queuedRequests();
    // With a socket description: batches other than the bridge's own (data types 5 and 6) go
    // out on a new dedicated channel over that socket from now on. Without one: the channel
    // that enableDefaultRouting set aside is the dedicated channel again. False after reporting.
    bool setOutboundSocket(DuplicatedSocketInfo const* info, unsigned int number);
    // Sets the dedicated channel aside once its writer is done; true when none remains in use.
    bool enableDefaultRouting();
    // Only the holder of the lock: the data type of the next batch, and one message for channel
    // (none for length 0); with flush the batch ends with a final flush. True when nothing was
    // recorded.
    void setBatchDataType(int dataType);
    bool enqueue(CS_Channel* channel, unsigned char const* bytes, int length, bool flush);

    // ---- inbound (the thread that reads the owner connection) ----

    // Reads one batch from the request's channel and delivers its messages into the channels'
    // rings; a dataType other than 0 was read by the caller. Failures are recorded and reported,
    // the rest of the batch is passed over; only a read that would block (corvane::Exception
    // WouldBlock) is thrown, and the next call resumes with the first field not yet read.
    virtual void onRouteRequests(CS_InRequest& request, int dataType);
    // The live channel that a message of the peer names, made when the id is new (refused tells
    // that making it failed); null for ids below 1 and for loopback channels, whose bytes are
    // their router's own.
    CS_RCPtr<CS_BridgeChannel*> channelOpenedByPeer(int id, bool& refused) override;
    CS_RCPtr<CS_BridgeChannel*> channelForPeer(int id) override;
    CS_RCPtr<CS_ProgramMonitor*> inboundMonitor() const override;

    // ---- requests ----

    // Requests 1 to 5; every other id is the component's. Throws CS_Exception after recording;
    // corvane::Exception WouldBlock passes unchanged.
    void processRequest(CS_InRequest& request) override;
    // Request 2: channels that the peer opens get the listener registered under listenerId, and
    // this side's new ids come from the block idBase, idCount above the server's lowest id.
    // Failures are logged and change nothing.
    virtual void onSetChannelListener(int listenerId, int idBase, int idCount);
    // Requests 3, 4 and 5 are served by routers: a plain bridge throws corvane::Exception NotOffered.
    virtual void onSendRequests(int dataType, int payloadSize, int messageCount, int bufferId);
    virtual void onConnect(UTL_String const& host, int port);
    virtual bool onDuplicate(unsigned int routerId, unsigned int timeout, CS_ClassVersionMap& a, CS_ClassVersionMap& b);
    // Sends request 2 naming listenerId; a bridge asks its peer for one listener only. False
    // after reporting situation ListenerNotSet.
    virtual bool setRemoteChannelListener(int listenerId);
    // Sends request 4: the peer router relays through host and port. Throws corvane::Exception
    // "Failed to connect to %s on port %d." on any failure.
    void connect(UTL_String const& host, int port);
    // A new router next to this bridge on the owner connection, with this bridge's ownership of
    // listeners. With a plain peer, the router takes a as its peer's versions and b is lowered to
    // the root owner's peer versions; with a router as peer, request 5 asks it to duplicate too
    // (waiting up to ms) and b becomes the map it answers. Throws CS_Exception after logging.
    CS_RCPtr<CS_BridgeRouter*> duplicate(CS_ClassVersionMap& a, CS_ClassVersionMap& b, unsigned int ms);
    // Stores the peer's class versions and derives from them whether it accepts partial batches.
    bool setVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map, MethodExecuteOptions options) override;

    // ---- suspension and resumption ----

    bool onSuspend() override;
    bool onResume(ClientRoles const& roles) override;
    bool onRefresh() override;
    void resume(ClientRoles const& roles, int timeout) override;

protected:
    // Whether a batch interrupted by a read that would block waits to be resumed.
    bool isBatchInProgress() const;

    bool m_ownsListeners = false;
    // The code with which a refused request 5 is answered: the failure's, set by onDuplicate.
    unsigned int m_duplicateRefusal = 0;

private:
    bool initializeBufferingStreams();

    // The peer's revision of the bridge class; false when the peer has reported none.
    bool peerBridgeRevision(int& revision);
    CS_ChannelListener* listenerFor(CS_BridgeChannel* channel, int listenerId, bool& fromFactory);

    std::unique_ptr<ChannelMap> m_liveChannels;
    std::unique_ptr<ThreadChannelMap> m_threadChannels;
    std::unique_ptr<ChannelMap> m_discardedChannels;
    std::unique_ptr<ChannelMap> m_closedChannels;
    bool m_registered = false;  // whether "Default" names this bridge in the component server

    // The outbound lock, the batches it guards and the dedicated outbound channel.
    std::unique_ptr<CS_BridgeOutbound> m_outbound;

    // The factory of the channels' listeners, under a lock of its own: a channel the peer opens
    // asks for its listener inside the channel map's lock, while a request of this bridge made
    // under the bridge's own lock (a class factory's peer) makes a channel and so takes the
    // map's lock. Nothing is locked inside this one, so no order of the three can close a cycle.
    std::mutex m_listenerFactoryLock;
    CS_ChannelListenerFactory* m_listenerFactory = nullptr;
    bool m_ownsFactory = false;
    std::atomic<int> m_peerChannelListenerId{0};
    int m_remoteListenerId = 0;
    int m_channelIdRangeEnd = 0x7fffffff;
    std::atomic<bool> m_releasing{false};
    CS_BridgeRingWaits m_ringWaits;

    // The peer's batches, split on the thread that reads the owner connection.
    std::unique_ptr<CS_BridgeBatchReader> m_reader;
};

// Instantiator of bridges (version 4.0.3.0).
class CS_BridgeClass : public CS_InstantiatorOf<CS_Bridge> {
public:
    CS_BridgeClass() : CS_InstantiatorOf(CS_Version(4, 0, 3, 0)) {}
};
