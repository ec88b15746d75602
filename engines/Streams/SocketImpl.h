#pragma once
// The implementation interface behind Socket and ServerSocket: one stream socket's
// descriptor, ends and streams. PlainSocketImpl is the implementation over BSD sockets.

#include "Streams/SocketOptions.h"
#include "Streams/VL_InetAddress.h"

#include <atomic>

class InputStream;
class OutputStream;
class SocketDescriptor;
class UTL_String;

class SocketImpl : public SocketOptions {
public:
    static constexpr unsigned int NoTimeLimit = 0xFFFFFFFF;

    SocketImpl();
    ~SocketImpl() override;
    SocketImpl(SocketImpl const&) = delete;
    SocketImpl& operator=(SocketImpl const&) = delete;

    // Opens a socket of the address's family: a stream socket when stream is true, else a
    // datagram socket.
    virtual void create(VL_InetAddress const& address, bool stream) = 0;
    virtual void connect(UTL_String const& host, int port) = 0;
    virtual void connect(VL_InetAddress const& address, int port) = 0;
    // As connect(address, port), giving up after ms milliseconds (NoTimeLimit: never) as the
    // system does for a host that does not answer.
    virtual void connect(VL_InetAddress const& address, int port, unsigned int ms) = 0;
    virtual void bind(VL_InetAddress const& address, int port) = 0;
    virtual void listen(int backlog) = 0;
    // Waits for a connection and hands it to s (address, port, descriptor), which becomes open.
    virtual void accept(SocketImpl* s) = 0;
    // The socket's streams, owned by the implementation.
    virtual InputStream* getInputStream() = 0;
    virtual OutputStream* getOutputStream() = 0;
    virtual int getDescriptor() = 0;
    // The descriptor with its holds, for a layer that runs its own protocol over it (a TLS
    // session): each of its calls holds a SocketDescriptor::Use, so that a close() from another
    // thread shuts the socket down under it but never frees the number while the call runs.
    virtual SocketDescriptor& sharedDescriptor() = 0;
    virtual int available() const = 0;
    virtual int read(unsigned char* b, int off, int n) = 0;
    virtual void write(unsigned char const* b, int off, int n) = 0;
    virtual void close() = 0;
    virtual bool isSocketOpen() const;
    virtual void socketIsOpen();
    virtual void socketIsClosed();
    // Prints the error number and raises the socket exception that it maps to.
    [[noreturn]] virtual void RaiseSocketException(int error) = 0;

    // The remote end (the local one for a listening socket), the remote port, the local port.
    VL_InetAddress getInetAddress() const;
    int getPort() const;
    int getLocalPort() const;

protected:
    VL_InetAddress m_address;
    int m_port;
    int m_localPort;
    std::atomic<bool> m_open;
};
