/*
 * Implements a datagram socket on one descriptor that may be closed while another thread is using
 * it. Calls that need the socket take a SocketDescriptor::Use first and fail when it is empty;
 * blocking receives ask it again afterwards whether a close came in between, so that a close is
 * not reported as a plain system error. The expected order is create, options, bind, then traffic.
 * The time-out and local port are atomics, readable without a Use.
 */
#include "Streams/PlainDatagramSocketImpl.h"

#include "Streams/DatagramPacket.h"
#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/SocketAddress.h"
#include "Streams/SocketError.h"
#include "Streams/SocketException.h"
#include "Streams/SocketWait.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace {

// A null packet or buffer is caught here, before the system call could see it.
void checkPacket(DatagramPacket const* packet)
{
    if (packet == nullptr)
        throw NullPointerException("packet == NULL");
    if (packet->getData() == nullptr)
        throw NullPointerException("packet->buf == NULL");
}

bool isMulticast(VL_InetAddress const& group)
{
    uint32_t const value = ntohl(static_cast<uint32_t>(group.getAddressULong()));
    return group.getInetFamily() == AF_INET && value >= 0xE0000000u && value <= 0xEFFFFFFFu;
}

}  // namespace

// Port 0 stands for not yet bound, and time-out 0 for waiting without limit.
PlainDatagramSocketImpl::PlainDatagramSocketImpl() : m_localPort(0), m_timeout(0)
{
}

PlainDatagramSocketImpl::~PlainDatagramSocketImpl() = default;

void PlainDatagramSocketImpl::create()
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int const fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        raiseSocketException("Socket creation failed");
    m_descriptor.adopt(fd);
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    int const on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

void PlainDatagramSocketImpl::setOption(int id, int value, int)
{
    switch (id) {
    case SO_REUSEADDR_OPTION: {
        SocketDescriptor::Use use(m_descriptor);
        if (!use)
            raiseSocketCondition("Socket closed");
        ::setsockopt(use.fd(), SOL_SOCKET, SO_REUSEADDR, &value, sizeof value);
        return;
    }
    case SO_TIMEOUT_OPTION:
        // Only stored here and applied by waitForDatagram, so it can be set without an open
        // socket. A receive that is already waiting keeps its old limit.
        m_timeout = checkedTimeout(value);
        return;
    case SO_BINDADDR_OPTION:
        throw SocketException("Cannot re-bind socket");
    default:
        throw SocketException(("invalid option: " + std::to_string(id)).c_str());
    }
}

int PlainDatagramSocketImpl::getOption(int id)
{
    // Answered before the descriptor is looked at, so it works on a closed socket too.
    if (id == SO_TIMEOUT_OPTION)
        return m_timeout;
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    if (id == SO_BINDADDR_OPTION) {
        SocketAddress local;
        if (::getsockname(use.fd(), local.get(), local.lengthField()) != 0)
            raiseSocketException("getsockopt() SO_BINDADDR");
        return static_cast<int>(ntohl(static_cast<uint32_t>(local.address().getAddressULong())));
    }
    if (id == IP_MULTICAST_IF_OPTION) {
        in_addr multicastInterface{};
        socklen_t size = sizeof multicastInterface;
        if (::getsockopt(use.fd(), IPPROTO_IP, IP_MULTICAST_IF, &multicastInterface, &size) != 0)
            raiseSocketException("get IP_MULTICAST_IF failed");
        return 0;
    }
    raiseSocketCondition("invalid DatagramSocket option");
}

int PlainDatagramSocketImpl::bind(int port, VL_InetAddress const& address)
{
    if (address.getInetFamily() == AF_INET)
        return bindV4(port, address);
    if (address.getInetFamily() == AF_INET6)
        return bindV6(port, address);
    raiseSocketCondition("family");
}

int PlainDatagramSocketImpl::bindV4(int port, VL_InetAddress const& address)
{
    return bindAddress(SocketAddress(address, port));
}

int PlainDatagramSocketImpl::bindV6(int port, VL_InetAddress const& address)
{
    return bindAddress(SocketAddress(address, port));
}

int PlainDatagramSocketImpl::bindAddress(SocketAddress const& local)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    if (::bind(use.fd(), local.get(), local.length()) != 0)
        raiseSocketException("Cannot bind");
    // The system is asked for the port because a bind to port 0 lets it choose a free one; the
    // chosen port is what gets stored and returned.
    SocketAddress bound;
    if (::getsockname(use.fd(), bound.get(), bound.lengthField()) != 0)
        raiseSocketException("getsockname");
    m_localPort = bound.port();
    return m_localPort;
}

void PlainDatagramSocketImpl::send(DatagramPacket* packet)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    checkPacket(packet);
    VL_InetAddress const destination = packet->getAddress();
    if (destination == VL_InetAddress::anyLocalAddress)
        throw NullPointerException("packet->address == VL_InetAddress::anyLocalAddress");
    SocketAddress const target(destination, packet->getPort());
    ssize_t sent;
    // A signal can interrupt the call before anything is sent, so trying again does not send the
    // datagram twice. MSG_NOSIGNAL asks for an error code instead of SIGPIPE.
    do {
        sent = ::sendto(use.fd(), packet->getData(), static_cast<size_t>(packet->getLength()), MSG_NOSIGNAL,
                        target.get(), target.length());
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        // errno is saved first, as the setLength call that follows might change it.
        int const error = errno;
        packet->setLength(0);
        raiseSocketError(error, "Datagram send failed");
    }
    packet->setLength(static_cast<int>(sent));
}

void PlainDatagramSocketImpl::waitForDatagram(SocketDescriptor::Use const& use)
{
    // Read once, so that the test and the wait use the same value even if another thread changes
    // the time-out.
    int const timeout = m_timeout;
    // Without a time-out there is nothing to wait for here; the caller's recvfrom does the
    // blocking.
    if (timeout <= 0)
        return;
    int const ready = waitReadable(use.fd(), timeout);
    if (ready < 0) {
        // A close can itself make the wait fail, so it is checked before the error is reported as
        // a failed receive.
        if (use.closedMeanwhile())
            throw SocketException("Socket was closed");
        raiseSocketException("Receive failed");
    }
    if (ready == 0)
        throw InterruptedIOException("Receive timed out");
}

void PlainDatagramSocketImpl::receive(DatagramPacket* packet)
{
    checkPacket(packet);
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        throw SocketException("Socket was closed");
    waitForDatagram(use);
    SocketAddress sender;
    ssize_t got;
    // The length field is both input and output of recvfrom, so it is set again on each pass. The
    // packet's getLength() is the room offered, and the byte count overwrites it at the end.
    do {
        *sender.lengthField() = sizeof(sockaddr_in);
        got = ::recvfrom(use.fd(), packet->getData(), static_cast<size_t>(packet->getLength()), 0, sender.get(),
                         sender.lengthField());
    } while (got < 0 && errno == EINTR);
    // EMSGSIZE is let through: the sender is still stored if one was filled in, but the packet
    // keeps its length because got is -1.
    if (got < 0 && errno != EMSGSIZE) {
        if (use.closedMeanwhile())
            throw SocketException("Socket was closed");
        raiseSocketException("Receive failed");
    }
    // Zero bytes may be a valid empty datagram or the effect of a close; only the descriptor can
    // tell which.
    if (got == 0 && use.closedMeanwhile())
        throw SocketException("Socket was closed");
    if (sender.family() == AF_INET) {
        packet->setPort(sender.port());
        packet->setAddress(sender.address());
    }
    if (got >= 0)
        packet->setLength(static_cast<int>(got));
}

// The address only selects the family and does not filter senders. The result is the port of
// whoever sent the waiting datagram.
int PlainDatagramSocketImpl::peek(VL_InetAddress const& address)
{
    if (address.getInetFamily() == AF_INET)
        return peekV4(address);
    if (address.getInetFamily() == AF_INET6)
        return peekV6(address);
    raiseSocketCondition("family");
}

int PlainDatagramSocketImpl::peekV4(VL_InetAddress const&)
{
    SocketAddress sender;
    *sender.lengthField() = sizeof(sockaddr_in);
    return peekFrom(sender);
}

int PlainDatagramSocketImpl::peekV6(VL_InetAddress const&)
{
    SocketAddress sender;
    *sender.lengthField() = sizeof(sockaddr_in6);
    return peekFrom(sender);
}

// Looks at one byte with MSG_PEEK, which leaves the datagram queued, so the next receive still
// gets it whole. It observes the same time-out as receive.
int PlainDatagramSocketImpl::peekFrom(SocketAddress& sender)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        throw SocketException("Socket was closed");
    waitForDatagram(use);
    unsigned char first = 0;
    // recvfrom overwrites the length field, so the caller's size is kept aside to restore it for
    // each retry.
    socklen_t const room = *sender.lengthField();
    ssize_t got;
    do {
        *sender.lengthField() = room;
        got = ::recvfrom(use.fd(), &first, 1, MSG_PEEK, sender.get(), sender.lengthField());
    } while (got < 0 && errno == EINTR);
    // An empty datagram on an open socket also gives 0 and counts as success, so its sender's port
    // is returned.
    if ((got < 0 && errno != EMSGSIZE) || (got == 0 && use.closedMeanwhile())) {
        if (use.closedMeanwhile())
            throw SocketException("Socket was closed");
        raiseSocketException("Datagram receive failed");
    }
    return sender.port();
}

void PlainDatagramSocketImpl::setTTL(unsigned char ttl)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    // Widened through unsigned char, so 200 is passed as 200 and not as a negative number.
    // IP_MULTICAST_TTL affects multicast datagrams only; unicast ones keep their own time-to-live.
    int const value = ttl;
    if (::setsockopt(use.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) != 0)
        raiseSocketException("set ttl failed");
}

// Can be const because m_descriptor is mutable, which lets a Use be taken on it.
unsigned char PlainDatagramSocketImpl::getTTL() const
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(use.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &value, &size) != 0)
        raiseSocketException("get ttl failed");
    return static_cast<unsigned char>(value & 0xFF);
}

// Shared by join and leave. The group is checked before the socket, so a bad address is reported
// even when the socket is closed.
void PlainDatagramSocketImpl::changeMembership(VL_InetAddress const& group, int option, char const* failure)
{
    if (group == VL_InetAddress::anyLocalAddress)
        throw NullPointerException("NULL multicast address");
    if (!isMulticast(group))
        raiseSocketCondition("not a multicast address multicast");
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    ip_mreq request{};
    // The address is already in network byte order, as the system expects, and goes in
    // unconverted. INADDR_ANY leaves the choice of interface to the system; join and leave both
    // use it, so their requests match.
    request.imr_multiaddr.s_addr = static_cast<in_addr_t>(group.getAddressULong());
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(use.fd(), IPPROTO_IP, option, &request, sizeof request) != 0)
        raiseSocketException(failure);
}

void PlainDatagramSocketImpl::join(VL_InetAddress const& group)
{
    changeMembership(group, IP_ADD_MEMBERSHIP, "multicast join failed");
}

void PlainDatagramSocketImpl::leave(VL_InetAddress const& group)
{
    changeMembership(group, IP_DROP_MEMBERSHIP, "multicast leave group failed");
}

void PlainDatagramSocketImpl::close()
{
    // A receive waiting in another thread finds out through closedMeanwhile() on its own Use.
    m_descriptor.close();
}

int PlainDatagramSocketImpl::getLocalPort() const
{
    // 0 until a bind succeeds. close() does not clear it, so the last bound port can still be read
    // afterwards.
    return m_localPort;
}
