/*
 * The members' declaration order does the work: listen on a port the system picks, connect to it,
 * then accept that connection.
 */
#include "tests/cs/support/LoopbackSockets.h"

#include "Streams/VL_InetAddress.h"

LoopbackSockets::LoopbackSockets()
    : m_listener(std::make_unique<ServerSocket>(0, 1, VL_InetAddress("127.0.0.1"))),
      m_connecting(std::make_unique<Socket>("127.0.0.1", m_listener->getLocalPort())),
      m_accepting(m_listener->accept())
{
}

LoopbackSockets::~LoopbackSockets()
{
    m_connecting->close();
    m_accepting->close();
    m_listener->close();
}
