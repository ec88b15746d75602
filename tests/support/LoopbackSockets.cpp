#include "tests/support/LoopbackSockets.h"

#include "Streams/SocketException.h"
#include "Streams/VL_InetAddress.h"

#include <cstring>

namespace {

// A socket connected to port on 127.0.0.1 from the given loopback address. A local port is
// needed for the bind: one is found free first and, should another test take it meanwhile,
// the next one is tried.
std::unique_ptr<Socket> connectFrom(char const* address, int port)
{
    if (std::strcmp(address, "127.0.0.1") == 0)
        return std::make_unique<Socket>("127.0.0.1", port);
    const VL_InetAddress local(address);
    for (int attempt = 0;; ++attempt) {
        int localPort = 0;
        {
            ServerSocket probe(0, 1, local);
            localPort = probe.getLocalPort();
            probe.close();
        }
        auto socket = std::make_unique<Socket>(nullptr);
        try {
            socket->init(VL_InetAddress("127.0.0.1"), port, local, localPort, true);
            return socket;
        } catch (SocketException const&) {
            if (attempt == 5)
                throw;
        }
    }
}

} // namespace

LoopbackSockets::LoopbackSockets(char const* connectingAddress)
    : m_listener(std::make_unique<ServerSocket>(0, 1, VL_InetAddress("127.0.0.1"))),
      m_connecting(connectFrom(connectingAddress, m_listener->getLocalPort())), m_accepting(m_listener->accept())
{
    m_connecting->setTcpNoDelay(true);
    m_accepting->setTcpNoDelay(true);
}

LoopbackSockets::~LoopbackSockets()
{
    m_connecting->close();
    if (m_accepting)
        m_accepting->close();
    m_listener->close();
}
