#pragma once
// A bridge that relays whole batches between connections. A batch from its peer is read once
// into a shared buffer and handed, unchanged, to every linked router that its data filters
// allow; each of those sends it to its own peer as a batch of the same data type, size and
// message count. Traffic for the router itself (data types 5 and 6) and all traffic of a
// terminal router stay local and are split as a plain bridge splits them.

#include <atomic>
#include <functional>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_DataFilter.h"
#include "jutl/ObjectMap.h"
#include "jutl/TimedMutex.h"

class CS_Connection;
class CS_RCBuffer;
namespace corvane {
class ProtocolNegotiator;
}

class CS_BridgeRouter : public CS_Bridge {
public:
    static wchar_t const* const m_className;

    // Every linked router gets its own block of channel ids: BlockIds ids starting at a multiple
    // of BlockStride.
    static constexpr int BlockStride = 256;
    static constexpr int BlockIds = 255;
    // How long requestReceived waits for the request lock.
    static constexpr unsigned int RequestLockWait = 15000;
    // The options with which relay connections are negotiated.
    static constexpr unsigned int RelayOptions = 0x3a01;

    using ListenerMap = TObjectMap<CS_BridgeRouter const*, CS_RCPtr<CS_BridgeRouter*>>;
    // Makes the negotiator of a relay connection; without one set, the client negotiator with
    // RelayOptions and no courier.
    using RelayNegotiatorMaker = std::function<CS_RCPtr<corvane::ProtocolNegotiator*>()>;

    CS_BridgeRouter();
    // Unlinks the listeners that are still linked, in both directions.
    ~CS_BridgeRouter() override;

    // 6 for release, suspend, resume, refresh and event (they stay with the router), 3 for a
    // reply, otherwise the class's routing.
    int getDataType(int requestId) const override;
    // The bridge's start, then the loopback channel, the default filter and the request lock.
    // Throws CS_Exception.
    void initialize() override;

    // ---- linked routers ----

    using CS_Bridge::addListener;
    using CS_Bridge::lookupListener;
    using CS_Bridge::removeListener;
    // Links router under its address, replacing an entry of that key. False after recording.
    virtual bool addListener(CS_RCPtr<CS_BridgeRouter*> const& router);
    // True, with the link copied to router, when key is linked. CS_Exception MissingArgument for a null
    // out-pointer.
    virtual bool lookupListener(CS_BridgeRouter const* key, CS_RCPtr<CS_BridgeRouter*>* router);
    // Unlinks router; true when it was linked. The last unlink drops the router's own copy of the
    // peer's class versions, so that lookups go to its owners again.
    virtual bool removeListener(CS_BridgeRouter* router);
    // Unlinks the first linked router (lowest key) and hands it out; false when none is linked.
    virtual bool removeListener(CS_RCPtr<CS_BridgeRouter*>* router);
    void setOwnsListeners(bool owns) override;
    // Replaces the current filter and returns the previous one; the filter stays the caller's.
    CS_DataFilter* setDataFilter(CS_DataFilter* filter);
    int getNumberOfEnabledListeners();
    // Both the target's filter and this router's allow the transfer.
    bool isAllowedTransfer(CS_BridgeRouter const* source, CS_BridgeRouter const* target, int dataType) const;
    bool isTerminal() const { return m_terminal.load(); }
    int getLoopbackChannelId() const { return m_loopbackChannelId; }

    // ---- relaying ----

    // Relays the peer's batch to the linked routers, or splits it locally (data types 5 and 6, a
    // terminal router). Throws CS_Exception after recording.
    void onRouteRequests(CS_InRequest& request, int dataType) override;
    // Sends one batch from buffer (payloadSize bytes; none for size 0) to this router's peer. A
    // CS_Exception releases this router and is not thrown; other failures are.
    void routeRequests(int dataType, int payloadSize, int messageCount, CS_RCBuffer* buffer);
    // Queues the batch as request 3 on the loopback channel, holding a reference to buffer for
    // this router until the request has been served. Failures close the root connection.
    void requestReceived(int dataType, int payloadSize, int messageCount, CS_RCBuffer* buffer);
    // Request 3, honoured only from the loopback channel (a peer cannot name buffers).
    void processRequest(CS_InRequest& request) override;
    void onSendRequests(int dataType, int payloadSize, int messageCount, int bufferId) override;

    // ---- channel listeners and versions ----

    // Hands every allowed linked router its own block of channel ids; a terminal router takes
    // the request itself. Failures are logged.
    void onSetChannelListener(int listenerId, int idBase, int idCount) override;
    // Sends request 2 to this router's peer. Throws CS_Exception after recording.
    virtual void setChannelListener(CS_Component* component, int listenerId, int idBase, int idCount);
    // Passes the peer's class versions on to the linked routers' peers.
    void onSetVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map) override;

    // ---- relay connections and release ----

    // Opens a relay connection to host and links a router on it with this one; an empty host,
    // the server's own host name or a failure make this router terminal. Never throws.
    void onConnect(UTL_String const& host, int port) override;
    // Links the router child with that id to duplicates of the linked routers' bridges.
    bool onDuplicate(unsigned int routerId, unsigned int timeout, CS_ClassVersionMap& a, CS_ClassVersionMap& b) override;
    // Releases this router once, and with it the linked routers it owns; the far end of a relay
    // then destroys the relay connection once no component is left on it. True when nothing
    // failed.
    bool release() override;
    // Asks the peer to release (request 0x1000); codes BadInput and RequestNotSent are tolerated.
    bool releasePeer(CS_Channel* channel) override;
    // A router does not survive a suspension: it is released.
    bool onSuspend() override;

    static void setRelayNegotiatorMaker(RelayNegotiatorMaker maker);

private:
    bool isReleased();
    // Request 1 with the batch fields and payload on this router's connection, one-way.
    void sendBatch(int dataType, int payloadSize, int messageCount, unsigned char const* payload);
    // The linked routers now, in key order, held.
    std::vector<CS_RCPtr<CS_BridgeRouter*>> linkedRouters();
    void openRelay(UTL_String const& host, int port);
    // The relay connection this router is on, when it is the far end of a relay.
    CS_RCPtr<CS_Connection*> relayConnection();
    // Whether a bridge is among owner's children.
    static bool holdsBridges(CS_Component& owner);

    ListenerMap m_listeners{3};
    int m_loopbackChannelId = 0;
    std::atomic<CS_DataFilter*> m_filter{nullptr};  // replaced under the listener map's lock
    CS_DataFilter m_defaultFilter;
    int m_blockCounter = 0;    // under the listener map's lock
    bool m_released = false;   // under the component's release mutex
    TimedMutex m_requestLock;
    std::atomic<bool> m_terminal{false};
    // The far end of a relay, or a duplicate of it: its connection was opened for the relay alone.
    std::atomic<bool> m_relayEnd{false};
};

// Instantiator of bridge routers (version 4.0.0.0).
class CS_BridgeRouterClass : public CS_InstantiatorOf<CS_BridgeRouter> {
public:
    CS_BridgeRouterClass() : CS_InstantiatorOf(CS_Version(4, 0, 0, 0)) {}
};
