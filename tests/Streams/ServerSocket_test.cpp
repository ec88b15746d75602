/*
 * Checks the listening socket over real local connections: accepting, timing out, failing to set
 * up and listening on the default address. Servers ask for port 0, so the system picks a free one,
 * and clients are then pointed at getLocalPort(). The client is either a Python process or a
 * Socket in the same thread, and each accepted socket is owned by the test that receives it.
 */
#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "Streams/SocketException.h"
#include "support/PythonPeer.h"
#include "support/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

VL_InetAddress const& loopback()
{
    // Built on first use and then shared, so the lookup does not run during static initialisation.
    static VL_InetAddress const address = VL_InetAddress::getByName(UTL_String("127.0.0.1"));
    return address;
}

}  // namespace

TEST(ServerSocket, AcceptsAConnectionWithThePeersEnd)
{
    ServerSocket server(0, 4, loopback());
    ASSERT_GT(server.getLocalPort(), 0);
    EXPECT_TRUE(server.getInetAddress() == loopback());
    PythonPeer client({"connect", std::to_string(server.getLocalPort())});
    std::unique_ptr<Socket> accepted(server.accept());
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->isSocketOpen());
    // The port seen on this side must be the one the client reports for itself, which proves that
    // the addresses of the two ends are not swapped.
    EXPECT_EQ(accepted->getPort(), client.port());
    EXPECT_EQ(accepted->getLocalPort(), server.getLocalPort());
    EXPECT_EQ(std::string(accepted->getInetAddress().getHostAddressString().c_str()), "127.0.0.1");
    EXPECT_EQ(readExactly(accepted->getInputStream(), 5), "hello");
    // The unique_ptr gives up the socket first, so it does not delete it a second time. A null
    // pointer is accepted as well.
    server.releaseSocket(accepted.release());
    server.releaseSocket(nullptr);
    server.close();
}

TEST(ServerSocket, AcceptTimesOutAndStaysUsable)
{
    ServerSocket server(0, 4, loopback());
    server.setSoTimeout(200);
    EXPECT_EQ(server.getSoTimeout(), 200);
    // If accept() did return a socket, the delete would free it before the check fails.
    EXPECT_TRUE(raisesExactly<InterruptedIOException>([&] { delete server.accept(); }, "Accept timed out"));
    server.setSoTimeout(5000);
    PythonPeer client({"connect", std::to_string(server.getLocalPort())});
    std::unique_ptr<Socket> accepted(server.accept());
    EXPECT_EQ(accepted->getPort(), client.port());
    accepted->close();
    server.close();
}

TEST(ServerSocket, SetUpFailures)
{
    // Ports end at 65535, so 70000 is refused with an argument error and not a socket error.
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>([] { ServerSocket s(70000, 4, loopback()); },
                                                        "Port value out of range: 70000"));
    ServerSocket first(0, 4, loopback());
    first.setSoKeepAlive(true);
    // The first server must still be open here, since its hold on the same address and port is
    // what causes the failure.
    EXPECT_TRUE(raisesExactly<IOException>([&] { ServerSocket second(first.getLocalPort(), loopback()); },
                                           "(EADDRINUSE) Address in use"));
    first.close();
    // A closed server reports the closed socket at once; it does not wait for a client.
    EXPECT_TRUE(raisesExactly<SocketException>([&] { delete first.accept(); }, "Socket closed"));
}

TEST(ServerSocket, ListensOnTheAnyAddressByDefault)
{
    ServerSocket server(0, 4);
    EXPECT_TRUE(server.getInetAddress() == VL_InetAddress::anyLocalAddress);
    // The connection completes before accept() is called because the system queues it for the
    // listening socket; that is why one thread can play both sides. The any address also covers
    // 127.0.0.1.
    Socket client("127.0.0.1", server.getLocalPort());
    std::unique_ptr<Socket> accepted(server.accept());
    EXPECT_EQ(accepted->getPort(), client.getLocalPort());
    accepted->close();
    client.close();
    server.close();
}
