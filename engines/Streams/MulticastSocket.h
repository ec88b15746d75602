#pragma once
// A UDP socket that joins IPv4 multicast groups and sends with a chosen time-to-live.

#include "Streams/DatagramSocket.h"

class MulticastSocket : public DatagramSocket {
public:
    MulticastSocket();
    explicit MulticastSocket(int port);

    // Replaces the socket by a new one with address reuse on, bound to the port on the IPv4
    // any-address; returns the port bound.
    int create(int port, VL_InetAddress const& address);
    void setTTL(unsigned char ttl);
    unsigned char getTTL() const;
    // The group must be an IPv4 multicast address.
    void joinGroup(VL_InetAddress const& group);
    void leaveGroup(VL_InetAddress const& group);
    // Sends with the given time-to-live, restoring the previous one afterwards.
    void send(DatagramPacket* packet, unsigned char ttl);
    using DatagramSocket::send;
    // The multicast interface option, which the implementation refuses ("invalid option: 2").
    void setInterface(VL_InetAddress const& address);
    VL_InetAddress getInterface();
};
