/*
 * Implements a socket that is connected from construction, with its state held in an address, a
 * port and a map of options. makePeerAddressSocket hands Socket a factory whose createSocketImpl
 * builds the implementation with the fixed port. Calls that would set up a connection or move
 * bytes throw SocketException, while options and close() touch only the object's own state.
 */
#include "fuzz/cs/PeerAddressSocket.h"

#include "Streams/SocketException.h"

#include <arpa/inet.h>

#include <string>

PeerAddressSocketImpl::PeerAddressSocketImpl(int port)
{
    m_address = VL_InetAddress(static_cast<int>(htonl(INADDR_LOOPBACK)));
    m_port = port;
    socketIsOpen();
}

void PeerAddressSocketImpl::setOption(int id, int value, int)
{
    // A second set of the same id replaces the first value; the size argument is ignored.
    m_options[id] = value;
}

int PeerAddressSocketImpl::getOption(int id)
{
    auto const found = m_options.find(id);
    // Looks up with find, not operator[], so asking for an unset id adds no entry to the map.
    return found != m_options.end() ? found->second : 0;
}

void PeerAddressSocketImpl::create(VL_InetAddress const&, bool)
{
    throw SocketException("in-memory socket: already connected");
}

void PeerAddressSocketImpl::connect(UTL_String const&, int)
{
    throw SocketException("in-memory socket: already connected");
}

void PeerAddressSocketImpl::connect(VL_InetAddress const&, int)
{
    throw SocketException("in-memory socket: already connected");
}

void PeerAddressSocketImpl::connect(VL_InetAddress const&, int, unsigned int)
{
    throw SocketException("in-memory socket: already connected");
}

void PeerAddressSocketImpl::bind(VL_InetAddress const&, int)
{
    throw SocketException("in-memory socket: already connected");
}

void PeerAddressSocketImpl::listen(int)
{
    throw SocketException("in-memory socket: not a listener");
}

void PeerAddressSocketImpl::accept(SocketImpl*)
{
    throw SocketException("in-memory socket: not a listener");
}

int PeerAddressSocketImpl::read(unsigned char*, int, int)
{
    throw SocketException("EOF");
}

void PeerAddressSocketImpl::write(unsigned char const*, int, int)
{
    throw SocketException("EOF");
}

void PeerAddressSocketImpl::close()
{
    // There is no descriptor to release, and the stored options stay readable.
    socketIsClosed();
}

void PeerAddressSocketImpl::RaiseSocketException(int error)
{
    throw SocketException(("in-memory socket: error " + std::to_string(error)).c_str());
}

namespace {

class PeerAddressFactory : public SocketImplFactory {
public:
    explicit PeerAddressFactory(int port) : m_port(port) {}
    // Each call allocates a new implementation, so sockets sharing the factory share no options.
    SocketImpl* createSocketImpl() override { return new PeerAddressSocketImpl(m_port); }

private:
    int m_port;
};

}  // namespace

std::unique_ptr<Socket> makePeerAddressSocket()
{
    // The socket keeps its factory; one that lives as long as the program serves them all.
    static PeerAddressFactory factory(PeerAddressPort);
    return std::make_unique<Socket>(&factory);
}
