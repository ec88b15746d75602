/*
 * Adds multicast calls to a datagram socket by handing them to m_impl. The constructors leave
 * set-up to the base class, while create builds a fresh implementation, which the other methods
 * then use.
 */
#include "Streams/MulticastSocket.h"

#include "Streams/Throwable.h"

MulticastSocket::MulticastSocket() : DatagramSocket()
{
}

MulticastSocket::MulticastSocket(int port) : DatagramSocket(port)
{
}

int MulticastSocket::create(int port, VL_InetAddress const&)
{
    checkPort(port);
    makeImpl();
    // Address reuse has to be set before bind to have an effect on it. The address argument is
    // ignored.
    m_impl->setOption(SocketOptions::SO_REUSEADDR_OPTION, 1, sizeof(int));
    return m_impl->bind(port, VL_InetAddress::anyLocalAddress);
}

void MulticastSocket::setTTL(unsigned char ttl)
{
    m_impl->setTTL(ttl);
}

unsigned char MulticastSocket::getTTL() const
{
    return m_impl->getTTL();
}

void MulticastSocket::joinGroup(VL_InetAddress const& group)
{
    m_impl->join(group);
}

void MulticastSocket::leaveGroup(VL_InetAddress const& group)
{
    m_impl->leave(group);
}

void MulticastSocket::send(DatagramPacket* packet, unsigned char ttl)
{
    // When the time-to-live already matches, the packet goes out without the two extra option
    // changes. Otherwise the old value is put back on both paths, and a failed send is rethrown
    // after that.
    unsigned char const previous = m_impl->getTTL();
    if (previous == ttl) {
        m_impl->send(packet);
        return;
    }
    m_impl->setTTL(ttl);
    try {
        m_impl->send(packet);
    } catch (Throwable const&) {
        m_impl->setTTL(previous);
        throw;
    }
    m_impl->setTTL(previous);
}

void MulticastSocket::setInterface(VL_InetAddress const& address)
{
    // The address travels as its 32 raw bits in an int, since setOption takes no address type.
    m_impl->setOption(SocketOptions::MULTICAST_INTERFACE_OPTION, static_cast<int>(address.getAddressULong()),
                      sizeof(int));
}

VL_InetAddress MulticastSocket::getInterface()
{
    return VL_InetAddress(m_impl->getOption(SocketOptions::MULTICAST_INTERFACE_OPTION));
}
