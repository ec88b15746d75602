/*
 * Converts between VL_InetAddress with a port and the sockaddr forms that system calls take. One
 * sockaddr_storage holds either family, and its ss_family field decides how address and port read
 * it back. m_length goes with it: the exact structure size for a built address, or the full
 * capacity for one that a call is to fill in.
 */
#include "Streams/SocketAddress.h"

#include "Streams/SocketError.h"

#include <netinet/in.h>

#include <cstring>

// The length starts as the room available, because calls such as accept read it as a limit before
// storing the real size. Until then the zeroed family matches neither known one, so port gives -1.
SocketAddress::SocketAddress() : m_storage{}, m_length(sizeof m_storage)
{
}

SocketAddress::SocketAddress(VL_InetAddress const& address, int port) : m_storage{}, m_length(0)
{
    // The cast keeps only the low 16 bits, so the caller must have checked the range: 65537 would
    // become 1.
    uint16_t const netPort = htons(static_cast<uint16_t>(port));
    if (address.getInetFamily() == AF_INET) {
        sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&m_storage);
        in->sin_family = AF_INET;
        in->sin_port = netPort;
        // Copied without htonl, so getAddressULong must already be in network byte order;
        // address() reads it back the same way.
        in->sin_addr.s_addr = static_cast<in_addr_t>(address.getAddressULong());
        m_length = sizeof(sockaddr_in);
    } else if (address.getInetFamily() == AF_INET6) {
        if (address.getAddressSize() != 16)
            raiseSocketCondition("invalid address");
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&m_storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = netPort;
        std::memcpy(&in6->sin6_addr, address.getAddress(), 16);
        m_length = sizeof(sockaddr_in6);
    } else {
        raiseSocketCondition("family");
    }
}

sockaddr* SocketAddress::get()
{
    return reinterpret_cast<sockaddr*>(&m_storage);
}

sockaddr const* SocketAddress::get() const
{
    return reinterpret_cast<sockaddr const*>(&m_storage);
}

socklen_t SocketAddress::length() const
{
    return m_length;
}

socklen_t* SocketAddress::lengthField()
{
    return &m_length;
}

int SocketAddress::family() const
{
    return m_storage.ss_family;
}

VL_InetAddress SocketAddress::address() const
{
    if (m_storage.ss_family == AF_INET) {
        sockaddr_in const* in = reinterpret_cast<sockaddr_in const*>(&m_storage);
        return VL_InetAddress(static_cast<int>(in->sin_addr.s_addr));
    }
    if (m_storage.ss_family == AF_INET6)
        return VL_InetAddress(reinterpret_cast<sockaddr_in6 const*>(&m_storage)->sin6_addr);
    return VL_InetAddress();
}

int SocketAddress::port() const
{
    if (m_storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in const*>(&m_storage)->sin_port);
    if (m_storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 const*>(&m_storage)->sin6_port);
    return -1;
}
