/*
 * Puts a UDP socket in front of a PlainDatagramSocketImpl: each constructor obtains one through
 * makeImpl, and sending, receiving, options and closing pass straight to it. Port numbers are
 * tested before a socket is created or bound.
 */
#include "Streams/DatagramSocket.h"

#include "Streams/Exception.h"
#include "Streams/SocketException.h"

#include <new>
#include <string>

DatagramSocket::DatagramSocket()
{
    makeImpl();
}

DatagramSocket::DatagramSocket(int port)
{
    checkPort(port);
    makeImpl();
}

DatagramSocket::DatagramSocket(int port, VL_InetAddress const&)
{
    checkPort(port);
    makeImpl();
}

DatagramSocket::~DatagramSocket() = default;

void DatagramSocket::checkPort(int port)
{
    if (port < 0 || port > 65535)
        throw IllegalArgumentException(("Port out of range:" + std::to_string(port)).c_str());
}

// The new socket is created in full before it replaces m_impl: if create() raises, the local
// pointer frees the new object and an earlier implementation stays in place.
void DatagramSocket::makeImpl()
{
    // The nothrow form turns a failed allocation into null, which the next test reports as a
    // SocketException.
    std::unique_ptr<PlainDatagramSocketImpl> impl(new (std::nothrow) PlainDatagramSocketImpl());
    if (!impl)
        throw SocketException("can't instantiate DatagramSocketImpl");
    impl->create();
    m_impl = std::move(impl);
}

int DatagramSocket::bind(int port)
{
    checkPort(port);
    return m_impl->bind(port, VL_InetAddress::anyLocalAddress);
}

void DatagramSocket::setOption(int id, int value, int size)
{
    m_impl->setOption(id, value, size);
}

void DatagramSocket::send(DatagramPacket* packet)
{
    m_impl->send(packet);
}

void DatagramSocket::receive(DatagramPacket* packet)
{
    m_impl->receive(packet);
}

void DatagramSocket::close()
{
    m_impl->close();
}

// bind() passes anyLocalAddress too, so the answer needs no call to the implementation.
VL_InetAddress DatagramSocket::getLocalAddress() const
{
    return VL_InetAddress::anyLocalAddress;
}

int DatagramSocket::getLocalPort() const
{
    return m_impl->getLocalPort();
}

void DatagramSocket::setSoTimeout(int ms)
{
    m_impl->setOption(SocketOptions::SO_TIMEOUT_OPTION, ms, sizeof(int));
}

int DatagramSocket::getSoTimeout()
{
    return m_impl->getOption(SocketOptions::SO_TIMEOUT_OPTION);
}
