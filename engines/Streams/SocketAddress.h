#pragma once
// A system socket address (IPv4 or IPv6) built from a VL_InetAddress and a port, or filled
// in by accept, recvfrom and getsockname.

#include "Streams/VL_InetAddress.h"

#include <sys/socket.h>

class SocketAddress {
public:
    // An empty address with room for either family, for the calls that fill one in.
    SocketAddress();
    // The address and port in the form of the address's family. AF_INET6 without its 16
    // bytes raises with "invalid address", any other family with "family" (socket mapping).
    SocketAddress(VL_InetAddress const& address, int port);

    sockaddr* get();
    sockaddr const* get() const;
    socklen_t length() const;
    // The length field for calls that fill the address in and report its size.
    socklen_t* lengthField();

    int family() const;
    // The address and port held; an unknown family gives the unspecified address and -1.
    VL_InetAddress address() const;
    int port() const;

private:
    sockaddr_storage m_storage;
    socklen_t m_length;
};
