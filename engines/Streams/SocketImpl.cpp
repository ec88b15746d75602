/*
 * Holds the state common to socket implementations: the ends and an open flag, which starts false
 * and changes only when socketIsOpen or socketIsClosed is called.
 */
#include "Streams/SocketImpl.h"

SocketImpl::SocketImpl() : m_port(0), m_localPort(0), m_open(false)
{
}

SocketImpl::~SocketImpl() = default;

bool SocketImpl::isSocketOpen() const
{
    return m_open;
}

void SocketImpl::socketIsOpen()
{
    m_open = true;
}

void SocketImpl::socketIsClosed()
{
    m_open = false;
}

VL_InetAddress SocketImpl::getInetAddress() const
{
    return m_address;
}

int SocketImpl::getPort() const
{
    return m_port;
}

int SocketImpl::getLocalPort() const
{
    return m_localPort;
}
