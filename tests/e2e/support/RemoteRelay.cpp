/*
 * An acceptor thread pairs each client with a new socket to the target, and two pump threads per
 * pair copy one direction each. The sockets stay open in m_descriptors until the destructor, which
 * wakes the threads by shutting the sockets down, joins them and then closes.
 */
#include "tests/e2e/support/RemoteRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in loopback(char const* address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

} // namespace

RemoteRelay::RemoteRelay(int targetPort) : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_targetPort(targetPort)
{
    sockaddr_in address = loopback("127.0.0.1", 0);
    socklen_t size = sizeof address;
    // Port 0 lets the system choose; getsockname then writes the chosen port into address.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("relay: cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

RemoteRelay::~RemoteRelay()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    // Once the acceptor has ended, neither list grows, so the loops below can walk them.
    m_acceptor.join();
    ::close(m_listener);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int descriptor : m_descriptors)
            ::shutdown(descriptor, SHUT_RDWR);
    }
    for (std::thread& thread : m_threads)
        thread.join();
    // Closing waits for the joins, so no pump can touch a descriptor number that has been given
    // out again.
    for (int descriptor : m_descriptors)
        ::close(descriptor);
}

void RemoteRelay::acceptLoop()
{
    while (!m_stopping) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int host = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from = loopback("127.0.0.2", 0);
        sockaddr_in to = loopback("127.0.0.1", m_targetPort);
        const int on = 1;
        ::setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before connecting, so that the destructor also closes the pair when the
        // connection fails.
        m_descriptors.push_back(client);
        m_descriptors.push_back(host);
        if (::bind(host, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(host, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::shutdown(client, SHUT_RDWR);
            continue;
        }
        m_threads.emplace_back([client, host] { pump(client, host); });
        m_threads.emplace_back([client, host] { pump(host, client); });
    }
}

// The end of input is passed on as a half-close, so the opposite direction can still finish. A
// failed send shuts from down both ways, which also ends the other pump.
void RemoteRelay::pump(int from, int to)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        // A send may take less than asked: of 16384 bytes it may take 10000, and the next round
        // sends the other 6384.
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t put = ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (put <= 0) {
                ::shutdown(from, SHUT_RDWR);
                return;
            }
            sent += put;
        }
    }
    ::shutdown(to, SHUT_WR);
}
