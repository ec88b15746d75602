#pragma once
// One datagram: a byte buffer (not owned), its length, and the peer's address and port.

#include "Streams/VL_InetAddress.h"

class DatagramPacket {
public:
    // A packet without a peer (port -1).
    DatagramPacket(unsigned char* data, int length);
    // Raises IllegalArgumentException "Port out of range:<port>" outside 0 to 65535.
    DatagramPacket(unsigned char* data, int length, VL_InetAddress const& address, int port);

    VL_InetAddress getAddress() const;
    int getPort() const;
    unsigned char* getData() const;
    int getLength() const;
    void setAddress(VL_InetAddress const& address);
    // The same range test as the constructor.
    void setPort(int port);
    void setData(unsigned char* data);
    void setLength(int length);

private:
    unsigned char* m_data;
    int m_length;
    VL_InetAddress m_address;
    int m_port;
};
