#pragma once
// A connected socket that exists only in memory: it tells the accepting side where its peer is
// (the loopback address) and keeps the options set on it, but carries no bytes and holds no
// descriptor, so that a fuzz run makes no system socket and takes no port, however long it
// runs. The bytes of a negotiation go through the streams the fuzz target hands the negotiator.

#include "Streams/Socket.h"
#include "Streams/SocketDescriptor.h"
#include "Streams/SocketImpl.h"
#include "Streams/SocketImplFactory.h"

#include <map>
#include <memory>

class PeerAddressSocketImpl : public SocketImpl {
public:
    // Open, with 127.0.0.1 and port as the remote end.
    explicit PeerAddressSocketImpl(int port);

    void setOption(int id, int value, int size) override;
    // The value last set for id; 0 for one never set.
    int getOption(int id) override;

    // Connecting, binding, listening and accepting raise SocketException: the socket is made
    // connected and stays so until close().
    void create(VL_InetAddress const& address, bool stream) override;
    void connect(UTL_String const& host, int port) override;
    void connect(VL_InetAddress const& address, int port) override;
    void connect(VL_InetAddress const& address, int port, unsigned int ms) override;
    void bind(VL_InetAddress const& address, int port) override;
    void listen(int backlog) override;
    void accept(SocketImpl* s) override;

    // No streams (null) and no descriptor (-1); a read or write raises SocketException "EOF".
    InputStream* getInputStream() override { return nullptr; }
    OutputStream* getOutputStream() override { return nullptr; }
    int getDescriptor() override { return -1; }
    SocketDescriptor& sharedDescriptor() override { return m_descriptor; }
    int available() const override { return 0; }
    int read(unsigned char* b, int off, int n) override;
    void write(unsigned char const* b, int off, int n) override;
    void close() override;
    [[noreturn]] void RaiseSocketException(int error) override;

private:
    std::map<int, int> m_options;
    SocketDescriptor m_descriptor;
};

// The remote port such a socket reports.
inline constexpr int PeerAddressPort = 49152;

// The accepting end of a loopback connection from PeerAddressPort, as a Socket that owns a
// PeerAddressSocketImpl.
std::unique_ptr<Socket> makePeerAddressSocket();
