#pragma once
// The connecting end of a TCP connection, with its two byte streams and its options.

#include "Streams/SocketImpl.h"
#include "Streams/VL_InetAddress.h"

#include <memory>

class InputStream;
class OutputStream;
class ServerSocket;
class SocketImplFactory;

class Socket {
public:
    // Resolves host (null or empty: "localhost") and connects to its addresses in the order the
    // resolver gives them until one accepts; when none does, the last failure is raised.
    // Raises UnknownHostException, IllegalArgumentException "port out range:<port>", or
    // IOException with the mapped text (such as "(ECONNREFUSED) Connection refused").
    Socket(char const* host, int port);
    Socket(char const* host, int port, SocketImplFactory* factory);
    // As above, within ms milliseconds for all addresses together (SocketImpl::NoTimeLimit: no
    // limit); each address gets what remains. When the time has passed, the failure is that of a
    // host that does not answer, IOException "(ETIMEDOUT) Operation timed out". The name
    // resolution itself is the system's and not bounded here.
    Socket(char const* host, int port, SocketImplFactory* factory, unsigned int ms);
    // Only makes the implementation (factory, else the installed one, else PlainSocketImpl);
    // raises Exception "failed to create socket" when a factory makes none.
    explicit Socket(SocketImplFactory* factory);
    // Deletes the implementation; close() first.
    virtual ~Socket();
    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;

    // Makes the implementation when there is none, checks both ports, creates the socket,
    // binds it to the local address when the local port is above 0, and connects. A socket
    // failure closes the implementation and passes on.
    void init(VL_InetAddress const& address, int port, VL_InetAddress const& localAddress, int localPort,
              bool stream);

    VL_InetAddress getInetAddress() const;
    // The host's own address by its name, not the socket's bound address.
    VL_InetAddress getLocalAddress() const;
    int getPort() const;
    int getLocalPort() const;
    // Owned by the implementation.
    InputStream* getInputStream();
    OutputStream* getOutputStream();
    bool isSocketOpen() const;
    // The implementation's descriptor, for callers that query the system about the connection.
    int getDescriptor() const;
    // The implementation, owned by the socket; for layers that run their own protocol over the
    // descriptor and need its options and byte counts.
    SocketImpl* getImpl() const { return m_impl.get(); }

    void setTcpNoDelay(bool on);
    bool getTcpNoDelay();
    void setSoLinger(bool on, int seconds);
    int getSoLinger();
    void setSoTimeout(int ms);
    int getSoTimeout();

    void close();

    // Installs the process-wide factory once, before any socket is made; a second call raises
    // SocketException "factory already defined".
    static void setSocketImplFactory(SocketImplFactory* factory);

private:
    friend class ServerSocket;

    void makeImpl();
    void connectToHost(char const* host, int port, unsigned int ms);
    // init, with the connect bounded by ms milliseconds.
    void open(VL_InetAddress const& address, int port, VL_InetAddress const& localAddress, int localPort, bool stream,
              unsigned int ms);

    SocketImplFactory* m_factory;
    std::unique_ptr<SocketImpl> m_impl;

    static SocketImplFactory* factory;
};
