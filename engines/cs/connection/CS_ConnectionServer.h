#pragma once
// The accepting side of connections: a thread that listens on a server socket and hands every
// accepted socket to a start thread of its own, which makes the connection component, registers
// it here and runs the accepting side of negotiation and handshake. The server is the listener of
// the connections it accepted and ends each one that ends.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "cs/CS_RCPtr.h"
#include "cs/connection/CS_AcceptedConnections.h"
#include "cs/runtime/CS_Thread.h"
#include "jutl/Mutex.h"

class CS_Class;
class CS_Connection;
class CS_ConnectionThread;
class ServerSocket;
class VL_InetAddress;
template <typename K, typename V>
class TObjectMap;

namespace corvane {
class ProtocolNegotiator;
}

class CS_ConnectionServer : public CS_Thread, public CS_AcceptedConnections {
public:
    using ConnectionMap = TObjectMap<unsigned int, CS_RCPtr<CS_Connection*>>;

    CS_ConnectionServer();
    // Stops as stop() does.
    ~CS_ConnectionServer() override;

    // Stops accepting, ends every registered connection and waits for their reading threads and
    // for the start threads, which use the server, to finish; a second call finds nothing to do.
    // Those threads call the listener methods: a subclass that overrides them calls stop() in
    // its own destructor, before its part of the object goes.
    void stop();

    // Keeps the negotiator (each accepted connection negotiates with a duplicate of it) and the
    // class that makes the connection components (null: plain connections); binds the server
    // socket on address (null: every local address) and port (0: a free one) unless bound already.
    // CS_Exception OutOfMemory when the socket cannot be bound or the map made; nothing is kept then.
    void initialize(CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator, VL_InetAddress* address, int port,
                    CS_Class* connectionClass);

    // The connection registry, by local connection id. add replaces an entry with the same id;
    // both are false without a registry (before initialize, after shutdown).
    bool addConnection(CS_RCPtr<CS_Connection*> const& connection) override;
    bool removeConnection(CS_RCPtr<CS_Connection*> const& connection) override;
    // The registered connection with that id (empty when none).
    CS_RCPtr<CS_Connection*> lookupConnection(unsigned int localId);
    unsigned long getConnectionCount();

    void connectionInitialized(CS_RCPtr<CS_Connection*> const& connection) override;
    // Forgets the connection and ends it (closed and released).
    void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) override;

    int getLocalPort() const;
    VL_InetAddress getLocalAddress() const;

    // Ends every registered connection and gives the registry up.
    void shutdown();
    // Asks the accept loop to stop and closes the server socket, which ends a waiting accept.
    void terminate() override;

protected:
    // The accept loop.
    void run() override;

private:
    // Takes the entry out of the registry and ends the connection outside the registry's lock;
    // the connection's reading thread, if it had one.
    CS_RCPtr<CS_ConnectionThread*> endConnection(unsigned int localId, CS_Connection const* expected);
    void awaitReadingThreads(std::vector<CS_RCPtr<CS_ConnectionThread*>> const& threads);
    // The live start threads, which the destructor waits for.
    void startThreadBegins();
    void startThreadEnds() override;

    std::unique_ptr<ServerSocket> m_serverSocket;
    CS_RCPtr<corvane::ProtocolNegotiator*> m_negotiator;
    Mutex m_registryLock;  // guards the registry pointer; the map locks its entries itself
    std::unique_ptr<ConnectionMap> m_connections;
    CS_Class* m_connectionClass = nullptr;  // not owned

    // Reading threads of connections that ended by themselves, until they have stopped.
    std::mutex m_endingLock;
    std::vector<CS_RCPtr<CS_ConnectionThread*>> m_endingThreads;

    std::mutex m_startLock;
    std::condition_variable m_startsDone;
    int m_liveStarts = 0;
};
