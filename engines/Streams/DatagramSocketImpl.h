#pragma once
// The implementation interface behind DatagramSocket and MulticastSocket.

#include "Streams/SocketOptions.h"

class DatagramPacket;
class VL_InetAddress;

class DatagramSocketImpl : public SocketOptions {
public:
    virtual void create() = 0;
    // Binds the local port (0: the system chooses) and returns the port bound.
    virtual int bind(int port, VL_InetAddress const& address) = 0;
    virtual void send(DatagramPacket* packet) = 0;
    // The sender's port of the next datagram, which stays queued.
    virtual int peek(VL_InetAddress const& address) = 0;
    virtual void receive(DatagramPacket* packet) = 0;
    virtual void setTTL(unsigned char ttl) = 0;
    virtual unsigned char getTTL() const = 0;
    virtual void join(VL_InetAddress const& group) = 0;
    virtual void leave(VL_InetAddress const& group) = 0;
    virtual void close() = 0;
    virtual int bindV4(int port, VL_InetAddress const& address) = 0;
    virtual int bindV6(int port, VL_InetAddress const& address) = 0;
    virtual int peekV4(VL_InetAddress const& address) = 0;
    virtual int peekV6(VL_InetAddress const& address) = 0;
};
