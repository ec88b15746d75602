/*
 * Sets up a listening socket and turns incoming connections into Socket objects. The constructors
 * all end in init, which obtains a SocketImpl and runs create, bind and listen on it, so a
 * constructed object is already listening. accept makes an unconnected Socket, and implAccept has
 * the listening implementation fill in the one inside it.
 */
#include "Streams/ServerSocket.h"

#include "Streams/Exception.h"
#include "Streams/PlainSocketImpl.h"
#include "Streams/Socket.h"
#include "Streams/SocketException.h"
#include "Streams/SocketImplFactory.h"

#include <string>

// Separate from Socket::factory: installing one here does not change what Socket uses.
SocketImplFactory* ServerSocket::factory = nullptr;

namespace {

constexpr int kDefaultBacklog = 128;

}  // namespace

ServerSocket::ServerSocket(int port, VL_InetAddress const& address) : ServerSocket(port, nullptr, address)
{
}

ServerSocket::ServerSocket(int port, SocketImplFactory* factory, VL_InetAddress const& address)
    : m_factory(factory), m_address(address)
{
    init(port, kDefaultBacklog, m_address);
}

ServerSocket::ServerSocket(int port, int backlog) : ServerSocket(port, backlog, VL_InetAddress::anyLocalAddress)
{
}

ServerSocket::ServerSocket(int port, int backlog, VL_InetAddress const& address)
    : m_factory(nullptr), m_address(address)
{
    init(port, backlog, m_address);
}

ServerSocket::~ServerSocket() = default;

void ServerSocket::init(int port, int backlog, VL_InetAddress const& address)
{
    // The factory given to the constructor wins over the installed one; with neither, a
    // PlainSocketImpl is made.
    SocketImplFactory* const chosen = m_factory != nullptr ? m_factory : factory;
    if (chosen == nullptr)
        m_impl = std::make_unique<PlainSocketImpl>();
    else
        m_impl.reset(chosen->createSocketImpl());
    if (!m_impl)
        throw Exception("failed to create socket");
    if (port < 0 || port > 65535)
        throw IllegalArgumentException(("Port value out of range: " + std::to_string(port)).c_str());
    try {
        m_impl->create(address, true);
        m_impl->bind(address, port);
        m_impl->listen(backlog);
    } catch (IOException const& e) {
        // No destructor of this class runs when a constructor throws, so the implementation is
        // closed here.
        m_impl->close();
        // Callers get a plain IOException with the same message, whichever subclass was raised, so
        // they cannot catch BindException here.
        throw IOException(e.getMessage());
    }
}

Socket* ServerSocket::accept()
{
    // Held by unique_ptr so that the Socket is deleted if implAccept throws; release then passes
    // ownership to the caller.
    std::unique_ptr<Socket> accepted = std::make_unique<Socket>(m_factory);
    implAccept(accepted.get());
    return accepted.release();
}

void ServerSocket::implAccept(Socket* s)
{
    try {
        m_impl->accept(s->m_impl.get());
    } catch (Throwable const&) {
        s->close();
        // Rethrows the original object, so its exact class reaches the caller, unlike in init.
        throw;
    }
}

void ServerSocket::releaseSocket(Socket* s)
{
    if (s == nullptr)
        return;
    s->close();
    delete s;
}

void ServerSocket::close()
{
    m_impl->close();
}

void ServerSocket::setSoTimeout(int ms)
{
    m_impl->setOption(SocketOptions::SO_TIMEOUT_OPTION, ms, sizeof(int));
}

int ServerSocket::getSoTimeout()
{
    return m_impl->getOption(SocketOptions::SO_TIMEOUT_OPTION);
}

void ServerSocket::setSoKeepAlive(bool on)
{
    m_impl->setOption(SocketOptions::SO_KEEPALIVE_OPTION, on ? 1 : 0, sizeof(int));
}

VL_InetAddress ServerSocket::getInetAddress() const
{
    return m_impl->getInetAddress();
}

int ServerSocket::getLocalPort() const
{
    return m_impl->getLocalPort();
}

void ServerSocket::setSocketFactory(SocketImplFactory* newFactory)
{
    if (factory != nullptr)
        throw SocketException("Factory already defined");
    factory = newFactory;
}
