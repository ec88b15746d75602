#pragma once
// The IPv4 datagram socket implementation over BSD sockets: bind, send, receive and peek with
// an optional time-out, the multicast time-to-live and group membership, and a close that
// may come from any thread while another waits in receive.

#include "Streams/DatagramSocketImpl.h"
#include "Streams/SocketDescriptor.h"

#include <atomic>

class SocketAddress;

class PlainDatagramSocketImpl : public DatagramSocketImpl {
public:
    PlainDatagramSocketImpl();
    ~PlainDatagramSocketImpl() override;
    PlainDatagramSocketImpl(PlainDatagramSocketImpl const&) = delete;
    PlainDatagramSocketImpl& operator=(PlainDatagramSocketImpl const&) = delete;

    // Options 4 (address reuse), 4102 (receive time-out); 15 raises "Cannot re-bind socket",
    // any other id SocketException "invalid option: <id>".
    void setOption(int id, int value, int size) override;
    // 4102, 15 (bound IPv4 address in host byte order) and 9 (read, reported as 0).
    int getOption(int id) override;

    // An AF_INET datagram socket with broadcasting allowed.
    void create() override;
    int bind(int port, VL_InetAddress const& address) override;
    // Sends getLength() bytes to the packet's address and port; the packet's length becomes
    // the count sent (0 on failure).
    void send(DatagramPacket* packet) override;
    int peek(VL_InetAddress const& address) override;
    // Waits at most the time-out when one is set (InterruptedIOException "Receive timed out").
    // The packet receives the sender and the byte count; a longer datagram is cut to the
    // buffer. A close by another thread meanwhile raises SocketException "Socket was closed".
    void receive(DatagramPacket* packet) override;
    void setTTL(unsigned char ttl) override;
    unsigned char getTTL() const override;
    // The group must be an IPv4 multicast address (224.0.0.0 to 239.255.255.255).
    void join(VL_InetAddress const& group) override;
    void leave(VL_InetAddress const& group) override;
    void close() override;
    int bindV4(int port, VL_InetAddress const& address) override;
    int bindV6(int port, VL_InetAddress const& address) override;
    int peekV4(VL_InetAddress const& address) override;
    int peekV6(VL_InetAddress const& address) override;

    int getLocalPort() const;

private:
    int bindAddress(SocketAddress const& local);
    void waitForDatagram(SocketDescriptor::Use const& use);
    int peekFrom(SocketAddress& sender);
    void changeMembership(VL_InetAddress const& group, int option, char const* failure);

    std::atomic<int> m_localPort;
    mutable SocketDescriptor m_descriptor;
    std::atomic<int> m_timeout;
};
