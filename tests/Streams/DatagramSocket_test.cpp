/*
 * Exercises the datagram classes over real sockets, with a Python process as the other end where
 * traffic has to be seen from outside. A test binds to port 0, takes the port the system chose,
 * and gives it to the peer or compares it with what the peer reports. Receive timeouts keep a lost
 * datagram from hanging the run. The error tests fix both the type and the text of the exception,
 * and several set errno beforehand to show that a stale system error does not find its way into
 * the message.
 */
#include "Streams/DatagramPacket.h"
#include "Streams/DatagramSocket.h"
#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/MulticastSocket.h"
#include "Streams/PlainSocketImpl.h"
#include "Streams/SocketException.h"
#include "support/PythonPeer.h"
#include "support/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

VL_InetAddress address(char const* literal)
{
    return VL_InetAddress::getByName(UTL_String(literal));
}

std::string hexOf(std::string const& bytes)
{
    std::string hex;
    // The loop variable is unsigned because a negative char would be widened to an int and print
    // as eight digits instead of two.
    for (unsigned char c : bytes) {
        // Two hex digits and the terminating zero that snprintf writes.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

}  // namespace

TEST(DatagramPacket, PortOutOfRange)
{
    unsigned char buffer[4];
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>(
        [&] { DatagramPacket p(buffer, 4, address("127.0.0.1"), 70000); }, "Port out of range:70000"));
    DatagramPacket p(buffer, 4);
    // A packet made without an address starts at port -1, yet -1 cannot be set: it marks a port
    // not given. Valid ports go up to 65535, and the sockets below apply the same range with the
    // same text.
    EXPECT_EQ(p.getPort(), -1);
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>([&] { p.setPort(-1); }, "Port out of range:-1"));
    p.setPort(65535);
    EXPECT_EQ(p.getPort(), 65535);
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>([] { DatagramSocket s(65536); }, "Port out of range:65536"));
    DatagramSocket unbound;
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>([&] { unbound.bind(70000); }, "Port out of range:70000"));
    MulticastSocket multicast;
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>(
        [&] { multicast.create(-1, VL_InetAddress::anyLocalAddress); }, "Port out of range:-1"));
}

TEST(DatagramSocket, RoundTripWithAPythonPeer)
{
    PythonPeer peer({"udp-echo"});
    DatagramSocket socket;
    int const local = socket.bind(0);
    EXPECT_GT(local, 0);
    EXPECT_EQ(socket.getLocalPort(), local);
    EXPECT_TRUE(socket.getLocalAddress() == VL_InetAddress::anyLocalAddress);
    unsigned char message[] = "abcdef";
    // Length 6 leaves the string's terminating zero out of the datagram.
    DatagramPacket out(message, 6, address("127.0.0.1"), peer.port());
    socket.send(&out);
    EXPECT_EQ(out.getLength(), 6);
    std::vector<std::string> const seen = peer.nextLine();
    ASSERT_EQ(seen.size(), 3u);
    // In the peer's line, field 1 is the number of bytes it received and field 2 the port they
    // came from, which must be the one that bind() returned.
    EXPECT_EQ(seen[1], "6");
    EXPECT_EQ(seen[2], std::to_string(local));

    unsigned char reply[16] = {};
    DatagramPacket in(reply, sizeof reply);
    socket.setSoTimeout(5000);
    socket.receive(&in);
    // receive() replaces the capacity of 16 with the number of bytes that arrived and fills in the
    // sender's address and port. The peer answers with the bytes reversed.
    EXPECT_EQ(in.getLength(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 6), "fedcba");
    EXPECT_EQ(in.getPort(), peer.port());
    EXPECT_EQ(std::string(in.getAddress().getHostAddressString().c_str()), "127.0.0.1");
    socket.close();
}

TEST(DatagramSocket, ALongerDatagramIsCutToTheBuffer)
{
    DatagramSocket socket;
    // Bound before the peer starts, so the system queues the datagram even if it arrives before
    // receive() is called.
    int const local = socket.bind(0);
    std::string const sent = "0123456789ABCDEFGHIJ";
    PythonPeer peer({"udp-send", std::to_string(local), hexOf(sent)});
    unsigned char buffer[8] = {};
    DatagramPacket in(buffer, sizeof buffer);
    socket.setSoTimeout(5000);
    socket.receive(&in);
    // Twenty bytes were sent, but the length given is what was stored. The other twelve are gone,
    // since UDP drops what does not fit.
    EXPECT_EQ(in.getLength(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "01234567");
    EXPECT_EQ(in.getPort(), peer.port());
    socket.close();
}

TEST(DatagramSocket, PeekLeavesTheDatagramQueued)
{
    PlainDatagramSocketImpl impl;
    impl.create();
    int const port = impl.bind(0, address("127.0.0.1"));
    // The peer takes its data as hex digits; 58 59 5a are the letters XYZ.
    PythonPeer peer({"udp-send", std::to_string(port), "58595a"});
    // Option 4102 is the receive timeout here, set before peek() because that call waits for a
    // datagram too.
    impl.setOption(4102, 5000, sizeof(int));
    // peek() gives the sender's port, and the receive() after it must still get the same datagram.
    EXPECT_EQ(impl.peek(address("127.0.0.1")), peer.port());
    unsigned char buffer[8] = {};
    DatagramPacket in(buffer, sizeof buffer);
    impl.receive(&in);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(in.getLength())), "XYZ");
    EXPECT_EQ(in.getPort(), peer.port());
    impl.close();
}

TEST(DatagramSocket, ReceiveTimesOut)
{
    DatagramSocket socket;
    socket.bind(0);
    socket.setSoTimeout(200);
    EXPECT_EQ(socket.getSoTimeout(), 200);
    unsigned char buffer[4];
    DatagramPacket in(buffer, sizeof buffer);
    EXPECT_TRUE(raisesExactly<InterruptedIOException>([&] { socket.receive(&in); }, "Receive timed out"));
    socket.close();
    // After close() the failure must be told apart from a timeout, by type as well as text.
    EXPECT_TRUE(raisesExactly<SocketException>([&] { socket.receive(&in); }, "Socket was closed"));
}

TEST(DatagramSocket, SendChecksItsPacket)
{
    DatagramSocket socket;
    unsigned char buffer[4] = {1, 2, 3, 4};
    // The any-address counts as no destination, so the packet is refused like a null one and keeps
    // its length.
    DatagramPacket toAny(buffer, 4, VL_InetAddress::anyLocalAddress, 9);
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { socket.send(&toAny); },
                                                    "packet->address == VL_InetAddress::anyLocalAddress"));
    EXPECT_EQ(toAny.getLength(), 4);
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { socket.send(nullptr); }, "packet == NULL"));
    DatagramPacket noData(nullptr, 4, address("127.0.0.1"), 9);
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { socket.send(&noData); }, "packet->buf == NULL"));
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { socket.receive(&noData); }, "packet->buf == NULL"));
    socket.close();
    DatagramPacket fine(buffer, 4, address("127.0.0.1"), 9);
    // A leftover error code: the closed socket must be noticed before a system call is tried, so
    // the message holds no text for this code.
    errno = ECONNREFUSED;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { socket.send(&fine); }, "Socket closed"));
}

TEST(DatagramSocket, OptionsTable)
{
    // Address reuse takes an int whatever size the caller passes: two sockets that both ask
    // for it share one port.
    PlainDatagramSocketImpl impl;
    impl.create();
    // Set between create() and bind(), because the system looks at address reuse when a socket is
    // bound.
    impl.setOption(4, 1, 1);
    int const port = impl.bind(0, VL_InetAddress::anyLocalAddress);
    EXPECT_EQ(impl.getOption(15), 0);
    PlainDatagramSocketImpl twin;
    twin.create();
    twin.setOption(4, 1, 1);
    // Binding to a port already in use succeeds here because both sockets asked for reuse
    // beforehand.
    EXPECT_EQ(twin.bind(port, VL_InetAddress::anyLocalAddress), port);

    impl.setOption(4102, 300, sizeof(int));
    EXPECT_EQ(impl.getOption(4102), 300);
    EXPECT_EQ(impl.getOption(9), 0);
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>([&] { impl.setOption(4102, -5, sizeof(int)); },
                                                        "timeout < 0"));
    // Option 15 can be read but not set on a created socket.
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.setOption(15, 0, sizeof(int)); }, "Cannot re-bind socket"));
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.setOption(99, 0, sizeof(int)); }, "invalid option: 99"));
    // The value is unrelated to the unknown option and must not show up in the message; the same
    // holds for the one set after close() below.
    errno = EADDRINUSE;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.getOption(99); }, "invalid DatagramSocket option"));
    twin.close();
    impl.close();
    errno = EHOSTUNREACH;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.setOption(4, 1, sizeof(int)); }, "Socket closed"));
}

TEST(DatagramSocket, MulticastGroupsAndTimeToLive)
{
    MulticastSocket socket;
    int const port = socket.create(0, VL_InetAddress::anyLocalAddress);
    EXPECT_GT(port, 0);
    socket.setTTL(5);
    EXPECT_EQ(socket.getTTL(), 5);
    PythonPeer peer({"udp-echo"});
    unsigned char message[] = "xy";
    DatagramPacket out(message, 2, address("127.0.0.1"), peer.port());
    // The 3 applies to this datagram alone; the socket's own value of 5 must be back in place
    // afterwards.
    socket.send(&out, 3);
    EXPECT_EQ(socket.getTTL(), 5);
    EXPECT_EQ(peer.nextLine().at(1), "2");

    socket.joinGroup(address("224.0.0.1"));
    socket.leaveGroup(address("224.0.0.1"));
    errno = EADDRINUSE;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { socket.joinGroup(address("10.0.0.1")); },
                                               "not a multicast address multicast"));
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { socket.joinGroup(VL_InetAddress::anyLocalAddress); },
                                                    "NULL multicast address"));
    EXPECT_TRUE(raisesExactly<SocketException>([&] { socket.setInterface(address("127.0.0.1")); },
                                               "invalid option: 2"));
    socket.close();
}

TEST(DatagramSocket, StreamImplementationMakesDatagramSockets)
{
    PlainSocketImpl impl;
    // false asks for a datagram socket instead of a stream socket.
    impl.create(address("127.0.0.1"), false);
    ASSERT_GE(impl.getDescriptor(), 0);
    int type = 0;
    // getsockopt() reads this as the room available before it writes the real size back, so it has
    // to be set first.
    socklen_t size = sizeof type;
    // Asks the system what kind of socket the descriptor is, independently of what the class
    // records.
    getsockopt(impl.getDescriptor(), SOL_SOCKET, SO_TYPE, &type, &size);
    EXPECT_EQ(type, SOCK_DGRAM);
    impl.close();
}

TEST(DatagramSocket, BroadcastIsAllowed)
{
    // The loopback network's broadcast address: the system refuses it unless broadcasting
    // is on, and the datagram stays on this machine.
    DatagramSocket socket;
    unsigned char byte = 0;
    DatagramPacket out(&byte, 1, address("127.255.255.255"), 9);
    socket.send(&out);
    EXPECT_EQ(out.getLength(), 1);
    socket.close();
}
