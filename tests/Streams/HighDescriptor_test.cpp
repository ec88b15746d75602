/*
 * Checks that read, accept and receive time out properly on sockets whose descriptor numbers are
 * 1100 or more. The fixture raises the descriptor limit if it has to and uses up the low numbers
 * before each test. Each test then lets one call time out after 200 ms, has a Python process
 * supply the data or connection, and repeats the call on the same socket to show that a timeout
 * leaves it usable.
 */
#include "Streams/DatagramPacket.h"
#include "Streams/DatagramSocket.h"
#include "Streams/IOException.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "support/PythonPeer.h"
#include "support/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFirstHighDescriptor = 1100;
// Well above kFirstHighDescriptor, so numbers remain for the sockets and the peer once the low
// ones are taken.
constexpr rlim_t kDescriptorLimit = 4096;

// Every descriptor number below kFirstHighDescriptor is taken while the test runs, so the
// sockets it makes get numbers above the 1024 that select() can handle.
class HighDescriptors : public ::testing::Test {
protected:
    void SetUp() override
    {
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
        if (limit.rlim_cur < kDescriptorLimit) {
            rlimit raised = limit;
            raised.rlim_cur = kDescriptorLimit;
            // The soft limit may not exceed the hard one, so both go up when the hard limit is
            // under 4096. Without the privilege for that, the test is skipped and not failed.
            if (raised.rlim_max < kDescriptorLimit)
                raised.rlim_max = kDescriptorLimit;
            if (setrlimit(RLIMIT_NOFILE, &raised) != 0)
                GTEST_SKIP() << "RLIMIT_NOFILE cannot be raised to " << kDescriptorLimit << " (hard limit "
                             << limit.rlim_max << "; raising it needs root)";
        }
        // open() returns the lowest free number, so the first result of 1100 or more proves that
        // no lower one is free. That last descriptor is closed again, which leaves its number for
        // the test.
        for (;;) {
            int const fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            if (fd >= kFirstHighDescriptor) {
                close(fd);
                break;
            }
            m_fillers.push_back(fd);
        }
    }

    void TearDown() override
    {
        // This also runs when SetUp skipped or failed partway; m_fillers then holds just what was
        // opened, possibly nothing.
        for (int fd : m_fillers)
            close(fd);
    }

    static VL_InetAddress loopback() { return VL_InetAddress::getByName(UTL_String("127.0.0.1")); }

private:
    std::vector<int> m_fillers;
};

}  // namespace

TEST_F(HighDescriptors, ReadTimesOutAndThenReads)
{
    PythonPeer peer({"ping"});
    Socket s("127.0.0.1", peer.port());
    EXPECT_GE(s.getDescriptor(), kFirstHighDescriptor);
    s.setSoTimeout(200);
    // Relies on the peer staying silent until it is sent a line, so nothing arrives within the 200
    // ms.
    EXPECT_TRUE(raisesExactly<InterruptedIOException>([&] { s.getInputStream()->read(); }, "Read timed out"));
    writeText(s.getOutputStream(), "ping\n");
    EXPECT_EQ(readExactly(s.getInputStream(), 5), "pong\n");
    s.close();
}

TEST_F(HighDescriptors, AcceptTimesOutAndThenAccepts)
{
    ServerSocket server(0, 4, loopback());
    server.setSoTimeout(200);
    EXPECT_TRUE(raisesExactly<InterruptedIOException>([&] { delete server.accept(); }, "Accept timed out"));
    PythonPeer client({"connect", std::to_string(server.getLocalPort())});
    // The longer limit gives the separate peer process time to start and connect.
    server.setSoTimeout(5000);
    std::unique_ptr<Socket> accepted(server.accept());
    EXPECT_GE(accepted->getDescriptor(), kFirstHighDescriptor);
    EXPECT_EQ(readExactly(accepted->getInputStream(), 5), "hello");
    accepted->close();
    server.close();
}

TEST_F(HighDescriptors, ReceiveTimesOutAndThenReceives)
{
    DatagramSocket socket;
    int const port = socket.bind(0);
    socket.setSoTimeout(200);
    unsigned char buffer[8] = {};
    DatagramPacket in(buffer, sizeof buffer);
    EXPECT_TRUE(raisesExactly<InterruptedIOException>([&] { socket.receive(&in); }, "Receive timed out"));
    // 6869 is the hex form of the two ASCII bytes "hi", which the last check expects.
    PythonPeer sender({"udp-send", std::to_string(port), "6869"});
    socket.setSoTimeout(5000);
    socket.receive(&in);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(in.getLength())), "hi");
    socket.close();
}
