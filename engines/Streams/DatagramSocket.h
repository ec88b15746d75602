#pragma once
// A UDP socket: sends and receives DatagramPackets over its own PlainDatagramSocketImpl.

#include "Streams/PlainDatagramSocketImpl.h"
#include "Streams/VL_InetAddress.h"

#include <memory>

class DatagramPacket;

class DatagramSocket {
public:
    // An unbound socket; bind(port) binds it. SocketException
    // "can't instantiate DatagramSocketImpl" when the implementation cannot be made.
    DatagramSocket();
    // The port is only checked here (IllegalArgumentException "Port out of range:<port>");
    // the socket stays unbound until bind().
    explicit DatagramSocket(int port);
    DatagramSocket(int port, VL_InetAddress const& address);
    virtual ~DatagramSocket();
    DatagramSocket(DatagramSocket const&) = delete;
    DatagramSocket& operator=(DatagramSocket const&) = delete;

    // Binds the port (0: the system chooses) on the IPv4 any-address; returns the port bound.
    // IllegalArgumentException "Port out of range:<port>" outside 0 to 65535.
    int bind(int port);
    void setOption(int id, int value, int size);
    void send(DatagramPacket* packet);
    void receive(DatagramPacket* packet);
    // Ends a receive blocked on another thread, which raises "Socket was closed".
    void close();
    VL_InetAddress getLocalAddress() const;
    int getLocalPort() const;
    void setSoTimeout(int ms);
    int getSoTimeout();

protected:
    // Replaces the implementation by a new one with its own socket.
    void makeImpl();
    static void checkPort(int port);

    std::unique_ptr<PlainDatagramSocketImpl> m_impl;
};
