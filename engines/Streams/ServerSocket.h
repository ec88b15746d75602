#pragma once
// The listening end of TCP connections: binds a local address and port and accepts
// connections as new Sockets.

#include "Streams/SocketImpl.h"
#include "Streams/VL_InetAddress.h"

#include <memory>

class Socket;
class SocketImplFactory;

class ServerSocket {
public:
    // Listen with a backlog of 128 on the given local address.
    ServerSocket(int port, VL_InetAddress const& address);
    ServerSocket(int port, SocketImplFactory* factory, VL_InetAddress const& address);
    // Listen on the IPv4 any-address.
    ServerSocket(int port, int backlog);
    ServerSocket(int port, int backlog, VL_InetAddress const& address);
    virtual ~ServerSocket();
    ServerSocket(ServerSocket const&) = delete;
    ServerSocket& operator=(ServerSocket const&) = delete;

    // The next connection as a new Socket owned by the caller (release with releaseSocket).
    // With a time-out set, InterruptedIOException "Accept timed out" when none arrives in time.
    Socket* accept();
    // Accepts the next connection into s; on failure s is closed and the exception passes on.
    void implAccept(Socket* s);
    // Closes and deletes s; null is ignored.
    void releaseSocket(Socket* s);

    void close();
    void setSoTimeout(int ms);
    int getSoTimeout();
    void setSoKeepAlive(bool on);
    VL_InetAddress getInetAddress() const;
    int getLocalPort() const;

    // Installs the process-wide factory once; a second call raises SocketException
    // "Factory already defined".
    static void setSocketFactory(SocketImplFactory* factory);

private:
    void init(int port, int backlog, VL_InetAddress const& address);

    std::unique_ptr<SocketImpl> m_impl;
    SocketImplFactory* m_factory;
    VL_InetAddress m_address;

    static SocketImplFactory* factory;
};
