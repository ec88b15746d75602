/*
 * Holds a datagram's buffer pointer, length and peer. The setters are independent of each other: a
 * new buffer does not change the length, so a caller that swaps buffers of different sizes must
 * set both.
 */
#include "Streams/DatagramPacket.h"

#include "Streams/Exception.h"

#include <string>

namespace {

void checkPort(int port)
{
    if (port < 0 || port > 65535)
        throw IllegalArgumentException(("Port out of range:" + std::to_string(port)).c_str());
}

}  // namespace

// The port -1 lies outside the range checkPort accepts, so it can come only from this constructor
// and marks a packet without a peer.
DatagramPacket::DatagramPacket(unsigned char* data, int length) : m_data(data), m_length(length), m_port(-1)
{
}

DatagramPacket::DatagramPacket(unsigned char* data, int length, VL_InetAddress const& address, int port)
    : m_data(data), m_length(length), m_address(address), m_port(port)
{
    checkPort(port);
}

VL_InetAddress DatagramPacket::getAddress() const
{
    return m_address;
}

int DatagramPacket::getPort() const
{
    return m_port;
}

unsigned char* DatagramPacket::getData() const
{
    return m_data;
}

int DatagramPacket::getLength() const
{
    return m_length;
}

void DatagramPacket::setAddress(VL_InetAddress const& address)
{
    m_address = address;
}

void DatagramPacket::setPort(int port)
{
    // Tested before the assignment, so a refused port leaves the old one in place.
    checkPort(port);
    m_port = port;
}

void DatagramPacket::setData(unsigned char* data)
{
    m_data = data;
}

void DatagramPacket::setLength(int length)
{
    m_length = length;
}
