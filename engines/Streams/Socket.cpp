/*
 * Connects a stream socket to a named host and forwards the remaining calls to a SocketImpl. The
 * host constructors go through connectToHost, which resolves the name and calls open for each
 * address until one connects; open makes the implementation if needed, then runs create, an
 * optional bind, and connect. The factory constructor stops after makeImpl, leaving a socket that
 * init or ServerSocket can complete. A constructor that returns has set m_impl, so the forwarding
 * methods use it unchecked.
 */
#include "Streams/Socket.h"

#include "Streams/Exception.h"
#include "Streams/PlainSocketImpl.h"
#include "Streams/SocketException.h"
#include "Streams/SocketImplFactory.h"

#include <chrono>
#include <exception>
#include <string>

SocketImplFactory* Socket::factory = nullptr;

namespace {

void checkPort(int port)
{
    if (port < 0 || port > 65535)
        throw IllegalArgumentException(("port out range:" + std::to_string(port)).c_str());
}

// Owns the result of VL_InetAddress::getAllByName.
class AddressList {
public:
    // m_count must stay declared before m_addresses: members are initialised in declaration order,
    // and the other way round the count from getAllByName would be reset to 0 afterwards.
    explicit AddressList(char const* host)
        : m_count(0), m_addresses(VL_InetAddress::getAllByName(UTL_String(host), m_count, false))
    {
    }
    ~AddressList() { VL_InetAddress::releaseAll(m_addresses, m_count); }
    AddressList(AddressList const&) = delete;
    AddressList& operator=(AddressList const&) = delete;

    int count() const { return m_count; }
    VL_InetAddress const& operator[](int i) const { return *m_addresses[i]; }

private:
    int m_count;
    VL_InetAddress** m_addresses;
};

}  // namespace

Socket::Socket(char const* host, int port) : Socket(host, port, nullptr)
{
}

Socket::Socket(char const* host, int port, SocketImplFactory* factory) : Socket(host, port, factory, SocketImpl::NoTimeLimit)
{
}

Socket::Socket(char const* host, int port, SocketImplFactory* factory, unsigned int ms) : m_factory(factory)
{
    connectToHost(host, port, ms);
}

Socket::Socket(SocketImplFactory* factory) : m_factory(factory)
{
    makeImpl();
}

Socket::~Socket() = default;

void Socket::makeImpl()
{
    // open calls this for each address tried, so an implementation made earlier is kept and
    // reused.
    if (m_impl)
        return;
    SocketImplFactory* const chosen = m_factory != nullptr ? m_factory : factory;
    if (chosen == nullptr) {
        m_impl = std::make_unique<PlainSocketImpl>();
        return;
    }
    m_impl.reset(chosen->createSocketImpl());
    if (!m_impl)
        throw Exception("failed to create socket");
}

void Socket::connectToHost(char const* host, int port, unsigned int ms)
{
    using Clock = std::chrono::steady_clock;
    // One deadline is fixed before the name is resolved, so time spent resolving also counts
    // against the addresses. With NoTimeLimit the value is computed but not consulted.
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(ms);
    AddressList const addresses(host != nullptr ? host : "");
    // Keeps the latest failure with its exact class, so that after the last address the caller
    // still gets, for example, a ConnectException.
    std::exception_ptr failure;
    for (int i = 0; i < addresses.count(); ++i) {
        unsigned int remaining = ms;
        if (ms != SocketImpl::NoTimeLimit) {
            // Rounded up so that a remainder below one millisecond still counts as 1 rather than
            // 0. With ms = 5000 and 3200 ms spent on the first address, the second gets 1800.
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                throw IOException("(ETIMEDOUT) Operation timed out");
            remaining = static_cast<unsigned int>(left);
        }
        try {
            open(addresses[i], port, VL_InetAddress::anyLocalAddress, 0, true, remaining);
            // The first address that connects ends the search, and failures from earlier addresses
            // are dropped.
            return;
        } catch (IOException const&) {
            failure = std::current_exception();
        }
    }
    std::rethrow_exception(failure);
}

void Socket::init(VL_InetAddress const& address, int port, VL_InetAddress const& localAddress, int localPort,
                  bool stream)
{
    open(address, port, localAddress, localPort, stream, SocketImpl::NoTimeLimit);
}

void Socket::open(VL_InetAddress const& address, int port, VL_InetAddress const& localAddress, int localPort,
                  bool stream, unsigned int ms)
{
    makeImpl();
    // Both ports are checked before create, so a bad number opens no socket. 0 and 65535 pass; -1
    // and 65536 raise.
    checkPort(port);
    checkPort(localPort);
    try {
        m_impl->create(address, stream);
        // With local port 0 the bind is left out and localAddress is ignored; the system then
        // picks the local end when connecting. connectToHost relies on this.
        if (localPort > 0)
            m_impl->bind(localAddress, localPort);
        m_impl->connect(address, port, ms);
    } catch (SocketException const&) {
        // Ends this attempt before the exception leaves, since connectToHost may call open again
        // on the same m_impl for the next address.
        m_impl->close();
        throw;
    }
}

VL_InetAddress Socket::getInetAddress() const
{
    return m_impl->getInetAddress();
}

VL_InetAddress Socket::getLocalAddress() const
{
    return VL_InetAddress::getLocalHost();
}

int Socket::getPort() const
{
    return m_impl->getPort();
}

int Socket::getLocalPort() const
{
    return m_impl->getLocalPort();
}

InputStream* Socket::getInputStream()
{
    return m_impl->getInputStream();
}

OutputStream* Socket::getOutputStream()
{
    return m_impl->getOutputStream();
}

bool Socket::isSocketOpen() const
{
    return m_impl->isSocketOpen();
}

int Socket::getDescriptor() const
{
    return m_impl->getDescriptor();
}

void Socket::setTcpNoDelay(bool on)
{
    m_impl->setOption(SocketOptions::TCP_NODELAY_OPTION, on ? 1 : 0, sizeof(int));
}

bool Socket::getTcpNoDelay()
{
    return m_impl->getOption(SocketOptions::TCP_NODELAY_OPTION) != 0;
}

void Socket::setSoLinger(bool on, int seconds)
{
    m_impl->setOption(SocketOptions::SO_LINGER_OPTION, on ? seconds : 0, sizeof(int));
}

int Socket::getSoLinger()
{
    return m_impl->getOption(SocketOptions::SO_LINGER_OPTION);
}

void Socket::setSoTimeout(int ms)
{
    m_impl->setOption(SocketOptions::SO_TIMEOUT_OPTION, ms, sizeof(int));
}

int Socket::getSoTimeout()
{
    return m_impl->getOption(SocketOptions::SO_TIMEOUT_OPTION);
}

void Socket::close()
{
    m_impl->close();
}

void Socket::setSocketImplFactory(SocketImplFactory* newFactory)
{
    if (factory != nullptr)
        throw SocketException("factory already defined");
    factory = newFactory;
}
