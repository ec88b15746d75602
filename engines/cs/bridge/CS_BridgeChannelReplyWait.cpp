// The reply wait of a bridge channel: the waiting thread is the channel's listener and serves
// what arrives on the channel until its reply comes; on a connection without a reading thread it
// reads the connection itself first.

#include <algorithm>
#include <climits>

#include "Streams/Socket.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/SimpleTimer.h"
#include "jutl/Synchronized.h"

#include <optional>

using corvane::FrameworkModule;

namespace {

constexpr int ReplyTimedOut = 19;
constexpr unsigned int ConnectionReadLockWait = 60000;

CS_RCPtr<CS_Connection*> ownerConnection(CS_Bridge& bridge)
{
    CS_RCPtr<CS_Component*> owner = bridge.getOwner();
    return CS_RCPtr<CS_Connection*>(dynamic_cast<CS_Connection*>(static_cast<CS_Component*>(owner)));
}

// Holds the connection's mode lock while the connection has no reading thread, so that the mode
// cannot change under a thread that reads the connection itself.
class OneWayHold {
public:
    OneWayHold(CS_Connection& connection, unsigned int ms)
    {
        if (connection.getMode() != CS_Connection::Simplex)
            return;
        m_lock.emplace(connection, ms);
        if (!m_lock->held())
            throw corvane::Exception(L"Failed to acquire connection's mode lock (Error: %d).", m_lock->result());
        if (m_lock->mode() == CS_Connection::Duplex)
            m_lock.reset();
    }

    bool held() const { return m_lock.has_value(); }

private:
    std::optional<CS_Connection::ModeLock> m_lock;
};

// Bounds how long reads of the connection's socket wait, and gives the socket its own bound back.
class SocketWaitBound {
public:
    explicit SocketWaitBound(Socket* socket) : m_socket(socket), m_own(socket != nullptr ? socket->getSoTimeout() : 0) {}
    ~SocketWaitBound() { lift(); }
    SocketWaitBound(SocketWaitBound const&) = delete;
    SocketWaitBound& operator=(SocketWaitBound const&) = delete;

    // ms 0xFFFFFFFF leaves the socket's own bound.
    void limit(unsigned int ms)
    {
        if (m_socket == nullptr || ms == 0xFFFFFFFFu)
            return;
        m_socket->setSoTimeout(static_cast<int>(std::clamp(ms, 1u, static_cast<unsigned int>(INT_MAX))));
        m_limited = true;
    }
    void lift()
    {
        if (m_limited)
            m_socket->setSoTimeout(m_own);
        m_limited = false;
    }

private:
    Socket* m_socket;
    int m_own;
    bool m_limited = false;
};

// On a connection without a reading thread: reads and dispatches the connection's requests on
// the calling thread until signal is set. CS_Exception NoReply after ms milliseconds.
bool ifOneWayConnectionProcessSomeRequests(CS_Bridge& bridge, Signal* signal, unsigned int ms)
{
    CS_RCPtr<CS_Channel*> channel;
    bool reading = false;
    try {
        CS_RCPtr<CS_Connection*> connection = ownerConnection(bridge);
        if (!connection)
            corvane::throwCode(corvane::msg::MissingObject, bridge.getProgramMonitor());
        if (connection->getMode() != CS_Connection::Simplex)
            return true;
        channel = bridge.CS_Component::getChannel(true);
        if (!channel)
            corvane::throwCode(corvane::msg::NoMoreData, bridge.getProgramMonitor());
        if (!channel->startReading(ConnectionReadLockWait))
            corvane::throwRecorded(channel->getProgramMonitor());
        reading = true;
        SimpleTimer timer;
        SocketWaitBound bound(connection->getSocket());
        while (signal->wait(0) != 0) {
            unsigned int elapsed = timer.getElapsedTime();
            if (elapsed > ms)
                corvane::throwCode(corvane::msg::NoReply, bridge.getProgramMonitor());
            // The fill waits for the host's bytes no longer than the wait has left.
            bound.limit(ms - elapsed);
            try {
                unsigned char none = 0;
                channel->readSome(&none, 0, 0);
            } catch (...) {
                if (timer.getElapsedTime() >= ms)
                    corvane::throwCode(corvane::msg::NoReply, bridge.getProgramMonitor());
                throw;
            }
            bound.lift();
            while (channel->available() > 0)
                CS_InRequest::dispatch(channel);
        }
        channel->stopReading();
        return true;
    } catch (...) {
        if (reading)
            channel->stopReading();
        corvane::rethrowWithTrace(bridge.getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_Bridge::ifOneWayConnectionProcessSomeRequests ()");
    }
}

}  // namespace

bool CS_BridgeChannel::waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms)
{
    bool waiting = false;
    try {
        {
            Synchronized lock(m_mutex);
            // A second wait leaves the running one, and the listener it replaced, untouched.
            if (m_replyPending || m_listener == this)
                corvane::throwCode(corvane::msg::WaitRunning, getProgramMonitor());
            swapListener(this);
            reply.setDataAvailableEvent(&m_dataAvailable);
            reply.reset();
            m_replyPending = true;
            m_waitingThread = std::this_thread::get_id();
            m_releasedWhileWaiting = false;
            waiting = true;
            m_wake.reset();
        }
        CS_RCPtr<CS_Bridge*> bridge = m_bridge;
        if (!bridge)
            corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
        CS_RCPtr<CS_Connection*> connection = ownerConnection(*bridge);
        if (!connection)
            corvane::throwCode(corvane::msg::NoOwnerConnection, getProgramMonitor());
        OneWayHold oneWay(*connection, ms);
        request.execute();
        if (oneWay.held())
            ifOneWayConnectionProcessSomeRequests(*bridge, &m_wake, ms);
        for (;;) {
            if (m_wake.wait(ms) != 0) {
                CS_ComponentServer::setLastError(ReplyTimedOut);
                corvane::throwCode(corvane::msg::NoReply, getProgramMonitor());
            }
            if (!m_replyPending)
                corvane::throwCode(corvane::msg::ChannelReleased, getProgramMonitor());
            m_wake.reset();
            reply.startReading(-1);
            while (available() > 0) {
                CS_InRequest incoming{this};
                if (incoming.getRequestId() == corvane::ReplyRequestId)
                    postReply(incoming);
                else
                    incoming.getComponent()->processRequest(incoming);
                if (!m_replyPending) {
                    reply.notify();
                    incoming.release();
                    return true;
                }
            }
            reply.stopReading();
        }
    } catch (...) {
        if (waiting) {
            Synchronized lock(m_mutex);
            m_replyPending = false;
        }
        reply.stopReading();
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_BridgeChannel::waitForReply ()");
    }
}

bool CS_BridgeChannel::waitForReply(CS_Component* component, unsigned int ms)
{
    try {
        CS_OutRequest request(CS_RCPtr<CS_Component*>(component), CS_RCPtr<CS_Channel*>(this));
        CS_InRequest reply(request);
        waitForReply(request, reply, ms);
        reply.release();
        request.release();
        return true;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        return false;
    }
}

void CS_BridgeChannel::postReply(CS_InRequest&)
{
    Synchronized lock(m_mutex);
    m_replyPending = false;
}
