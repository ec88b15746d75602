/*
 * Drives Socket, its streams and PlainSocketImpl over real loopback connections. Most tests start
 * a PythonPeer in some mode, connect to its port, use the socket, and compare its state with what
 * the peer reports: the address and port it saw, or the count and CRC-32 of the bytes it received.
 * Tests that send bulk data close the socket before they read that report, since the close is what
 * ends the stream for the peer. Two tests change state of the whole process: one puts the signal
 * handler back, the other leaves its socket factories installed.
 */
#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/PlainSocketImpl.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "Streams/SocketException.h"
#include "Streams/SocketImplFactory.h"
#include "support/FakeResolver.h"
#include "support/PythonPeer.h"
#include "support/SocketTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

VL_InetAddress address(char const* literal)
{
    return VL_InetAddress::getByName(UTL_String(literal));
}

std::string numeric(VL_InetAddress a)
{
    return a.getHostAddressString().c_str();
}

int socketOption(int fd, int level, int name)
{
    // Stays -1 when getsockopt fails, which is neither the 0 nor the 1 of a flag.
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, level, name, &value, &size);
    return value;
}

}  // namespace

TEST(Socket, NullOrEmptyHostConnectsToLocalHost)
{
    // The cast gives both list elements the type char const*; a bare nullptr has a type of its own
    // and the list would not compile.
    for (char const* host : {static_cast<char const*>(nullptr), ""}) {
        SCOPED_TRACE(host == nullptr ? "null" : "empty");
        PythonPeer peer({"hold"});
        Socket s(host, peer.port());
        EXPECT_TRUE(s.isSocketOpen());
        EXPECT_EQ(s.getPort(), peer.port());
        EXPECT_EQ(numeric(s.getInetAddress()), "127.0.0.1");
        // The peer's view of this end is the outside reference.
        std::vector<std::string> const seen = peer.nextLine();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1], "127.0.0.1");
        EXPECT_EQ(std::stoi(seen[2]), s.getLocalPort());
        s.close();
        EXPECT_FALSE(s.isSocketOpen());
    }
}

TEST(Socket, PortOutOfRangeIsRefusedBeforeAnyConnection)
{
    // 65536 is the first number above the 16-bit range, whose last is 65535, and -1 the first
    // below it.
    for (int port : {65536, -1, 70000}) {
        SCOPED_TRACE(port);
        std::string const text = "port out range:" + std::to_string(port);
        EXPECT_TRUE(raisesExactly<IllegalArgumentException>([&] { Socket s("127.0.0.1", port); }, text));
        // Made without connecting, so that the object outlives the failed init and can be
        // examined. In that init the bad number is the local port, while the remote port 80 is in
        // range.
        Socket s(nullptr);
        EXPECT_TRUE(raisesExactly<IllegalArgumentException>(
            [&] { s.init(address("127.0.0.1"), 80, VL_InetAddress::anyLocalAddress, port, true); }, text));
        EXPECT_EQ(s.getDescriptor(), -1);
    }
}

TEST(Socket, RefusedConnectionRaisesIOExceptionAndLeavesTheSocketClosed)
{
    RefusingPort refusing;
    std::string const text = "(ECONNREFUSED) Connection refused";
    // The text is the one for ECONNREFUSED, but connecting raises IOException itself and not the
    // ConnectException that raiseSocketException gives for the same number.
    EXPECT_TRUE(raisesExactly<IOException>([&] { Socket s("127.0.0.1", refusing.port()); }, text));
    Socket s(nullptr);
    EXPECT_TRUE(raisesExactly<IOException>(
        [&] { s.init(address("127.0.0.1"), refusing.port(), VL_InetAddress::anyLocalAddress, 0, true); }, text));
    EXPECT_FALSE(s.isSocketOpen());
    EXPECT_EQ(s.getDescriptor(), -1);
}

TEST(Socket, UnknownHostRaisesUnknownHostException)
{
    EXPECT_TRUE(raisesExactly<UnknownHostException>([] { Socket s("no-such-host.invalid", 80); },
                                                    "no-such-host.invalid"));
}

TEST(Socket, ReadTimesOutAndTheSocketStaysUsable)
{
    PythonPeer peer({"ping"});
    Socket s("127.0.0.1", peer.port());
    s.setSoTimeout(500);
    EXPECT_EQ(s.getSoTimeout(), 500);
    unsigned char byte = 0;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_TRUE(raisesExactly<InterruptedIOException>([&] { s.getInputStream()->read(&byte, 0, 1); },
                                                      "Read timed out"));
    // The bound lies a little under the 500 ms asked for, to allow for timer rounding. There is no
    // upper bound, so a slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    // The time-out must leave the connection whole: the same socket now sends a request and reads
    // the full answer.
    writeText(s.getOutputStream(), "ping\n");
    EXPECT_EQ(readExactly(s.getInputStream(), 5), "pong\n");
    s.close();
}

TEST(Socket, BytesSentAFewAtATimeArriveWholeAndThePeersCloseIsEOF)
{
    std::string payload;
    for (int i = 0; i < 300; ++i)
        payload += static_cast<char>('A' + i % 26);
    std::string hex;
    // Each byte becomes two hex digits, so 'A' is sent to the peer's arguments as 41. The third
    // element of two is for the terminator.
    for (unsigned char c : payload) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    PythonPeer peer({"trickle", hex, "3"});
    Socket s("127.0.0.1", peer.port());
    InputStream* in = s.getInputStream();
    unsigned char none = 0;
    // Asking for nothing returns 0 and does not end the stream.
    EXPECT_EQ(in->read(&none, 0, 0), 0);
    EXPECT_EQ(readExactly(in, payload.size()), payload);
    // The end of the stream is raised as an exception and not returned as a value, for the
    // single-byte read and the block read alike.
    EXPECT_TRUE(raisesExactly<SocketException>([&] { in->read(); }, "EOF"));
    unsigned char buffer[8];
    EXPECT_TRUE(raisesExactly<SocketException>([&] { in->read(buffer, 0, 8); }, "EOF"));
    s.close();
}

TEST(Socket, ALargeWriteReachesThePeerWhole)
{
    PythonPeer peer({"sink"});
    Socket s("127.0.0.1", peer.port());
    std::vector<unsigned char> data(1 << 20);
    // i * 7 repeats every 256 bytes, and i >> 9 shifts the pattern by one every 512: byte 0 is 0
    // and byte 512 is 1. Blocks that are swapped, lost or repeated therefore show in the checksum.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    OutputStream* out = s.getOutputStream();
    // The three writes cover the data once: 1000 bytes, then 1048576 - 1001 = 1047575, then the
    // last byte through the single-byte overload.
    out->write(data.data(), 0, 1000);
    out->write(data.data() + 1000, static_cast<int>(data.size()) - 1001);
    out->write(data.back());
    s.close();
    // The first line is dropped; the second holds the byte count in field 1 and the checksum in
    // field 2.
    peer.nextLine();
    std::vector<std::string> const report = peer.nextLine();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[1], std::to_string(data.size()));
    EXPECT_EQ(std::stoul(report[2]), crc32(0, data.data(), static_cast<uInt>(data.size())));
}

TEST(Socket, AGatheredWriteSendsBothPiecesWholeAndInOrder)
{
    // The second piece is larger than the socket takes at once: the partial sends go on from
    // the byte where each stopped, across the two pieces.
    std::vector<unsigned char> data(8 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13 + (i >> 11));
    // The cases have an empty piece first, second and in both places; with both empty the peer
    // must report 0 bytes. The last one sends 1000 + 8387608 = 8388608 bytes, all of data.
    struct Case {
        int first;
        int second;
    } const cases[] = {{5, 4096}, {0, 7}, {9, 0}, {0, 0}, {1000, static_cast<int>(data.size()) - 1000}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        PythonPeer peer({"sink"});
        Socket s("127.0.0.1", peer.port());
        // The second piece starts where the first ends, so a correct send equals one unbroken run
        // of data and a single checksum over its first total bytes also proves the order.
        s.getOutputStream()->writeGathered(data.data(), c.first, data.data() + c.first, c.second);
        s.close();
        peer.nextLine();
        std::vector<std::string> const report = peer.nextLine();
        ASSERT_EQ(report.size(), 3u);
        auto const total = static_cast<uInt>(c.first + c.second);
        EXPECT_EQ(report[1], std::to_string(total));
        EXPECT_EQ(std::stoul(report[2]), crc32(0, data.data(), total));
    }
}

// A gathered write of more pieces than one system call takes (IOV_MAX), some empty, through a
// small send buffer that takes a few kilobytes per call: every piece arrives whole and in order.
TEST(Socket, AGatheredWriteOfManyPiecesSendsThemAllInOrderAcrossPartialSends)
{
    std::vector<unsigned char> data(6 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    std::vector<GatherPiece> pieces;
    size_t total = 0;
    // A piece has at most 4101 bytes and none is added once fewer than 5000 would remain, so the
    // last one cannot run past the end of data.
    for (int i = 0; total < data.size() - 5000; ++i) {
        // Every fifth piece is empty, starting with the first. The others have 1 to 4101 bytes: i
        // = 1 gives 734 and i = 2 gives 1467.
        int const length = i % 5 == 0 ? 0 : (i * 733) % 4101 + 1;
        pieces.push_back({data.data() + total, length});
        total += static_cast<size_t>(length);
    }
    // Keeps the test to its purpose if the sizes are changed: even without the empty fifth, this
    // many pieces exceed what one system call takes.
    ASSERT_GT(pieces.size(), 2u * IOV_MAX);
    PythonPeer peer({"sink"});
    Socket s("127.0.0.1", peer.port());
    int const small = 4096;
    ASSERT_EQ(::setsockopt(s.getImpl()->getDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    s.getOutputStream()->writeGathered(pieces.data(), static_cast<int>(pieces.size()));
    s.close();
    peer.nextLine();
    std::vector<std::string> const report = peer.nextLine();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[1], std::to_string(total));
    EXPECT_EQ(std::stoul(report[2]), crc32(0, data.data(), static_cast<uInt>(total)));
}

// Global because a signal handler receives nothing but the signal number, and atomic because the
// handler and two threads use it.
std::atomic<int> interruptions{0};

void countInterruption(int)
{
    interruptions.fetch_add(1);
}

TEST(Socket, AGatheredWriteInterruptedBySignalsGoesOnWhereEachSendStopped)
{
    // A blocking send that a signal interrupts returns what the socket took so far, or fails
    // with EINTR when it took nothing: a socket that takes a few bytes per call. A small send
    // buffer makes the sends wait often, and a signal comes after each one is handled.
    struct sigaction action{};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the send returns early
    // The earlier handler is kept here and put back at the end. By default SIGUSR1 ends the
    // process, so the counting handler has to be in place before the first signal is sent.
    struct sigaction previous{};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    std::vector<unsigned char> data(2 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 29 + (i >> 10));
    PythonPeer peer({"sink"});
    Socket s("127.0.0.1", peer.port());
    int const small = 4096;
    ASSERT_EQ(::setsockopt(s.getImpl()->getDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    interruptions = 0;
    // The signals are aimed at this thread, which does the writing. A signal sent to the process
    // could be handled on another thread and would interrupt no send.
    pthread_t const writer = ::pthread_self();
    std::atomic<bool> written{false};
    std::atomic<int> sent{0};
    std::thread interrupter([&] {
        while (!written.load()) {
            int const before = interruptions.load();
            ::pthread_kill(writer, SIGUSR1);
            sent.fetch_add(1);
            // Waits until the signal was handled before the next is sent. Pending signals of one
            // kind are merged, so without this wait interruptions could stay below sent for good
            // and the last loop of the test would not end. The check of written lets the thread
            // stop once the write is over.
            while (interruptions.load() == before && !written.load())
                std::this_thread::yield();
        }
    });
    // The write starts once the first signal has come, so that signals come while it runs.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (interruptions.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // If no signal arrived in time the write is left out, and the peer is then expected to report
    // 0 bytes. The test fails on the line below but still ends in order.
    bool const interrupting = interruptions.load() > 0;
    EXPECT_TRUE(interrupting);
    // 2097152 / 3 gives a first piece of 699050 bytes and a second of 1398102.
    int const first = static_cast<int>(data.size() / 3);  // sends stop inside either piece
    if (interrupting)
        s.getOutputStream()->writeGathered(data.data(), first, data.data() + first,
                                           static_cast<int>(data.size()) - first);
    written = true;
    // After the join no further signal is sent, so the loop below compares with a final number.
    interrupter.join();
    // The last signal may still be on its way; it must find the counting handler.
    while (interruptions.load() < sent.load())
        std::this_thread::yield();
    ::sigaction(SIGUSR1, &previous, nullptr);
    s.close();
    peer.nextLine();
    std::vector<std::string> const report = peer.nextLine();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[1], std::to_string(interrupting ? data.size() : 0));
    EXPECT_EQ(std::stoul(report[2]), crc32(0, data.data(), static_cast<uInt>(interrupting ? data.size() : 0)));
}

TEST(Socket, WritingToAClosedPeerRaises)
{
    PythonPeer peer({"close"});
    Socket s("127.0.0.1", peer.port());
    peer.nextLine();
    std::vector<unsigned char> block(65536, 0x5a);
    bool failed = false;
    // The first writes may succeed, because the system only buffers them and learns later that the
    // peer is gone. The loop goes on until one fails, for at most 1000 blocks of 65536 bytes.
    for (int i = 0; i < 1000 && !failed; ++i) {
        try {
            s.getOutputStream()->write(block.data(), 0, static_cast<int>(block.size()));
        } catch (SocketException const& e) {
            failed = true;
            std::string const text = e.getMessage();
            // Which of the two comes depends on whether the peer's reset is met by this write or
            // was already taken note of before it.
            EXPECT_TRUE(text == "Broken pipe" || text == "Connection reset by peer") << text;
        }
    }
    EXPECT_TRUE(failed);
    s.close();
}

TEST(Socket, OptionsTable)
{
    PythonPeer peer({"hold"});
    Socket s("127.0.0.1", peer.port());
    PlainSocketImpl impl;  // for the ids the socket has no method for
    struct Case {
        char const* what;
        int id;
        int value;
        int expected;
        int level;  // the system's view of the option, when it has one
        int name;
        int system;
    };
    // A level of 0 marks a row without a check against the system. In the linger row 0x10007 is
    // 65543, and its low 16 bits are 7.
    Case const cases[] = {
        {"TCP_NODELAY on", 1, 1, 1, IPPROTO_TCP, TCP_NODELAY, 1},
        {"TCP_NODELAY off", 1, 0, 0, IPPROTO_TCP, TCP_NODELAY, 0},
        {"linger 5 s", 128, 5, 5, 0, 0, 0},
        {"linger off", 128, 0, 0, 0, 0, 0},
        {"linger keeps the low 16 bits", 128, 0x10007, 7, 0, 0, 0},
        {"time-out", 4102, 250, 250, 0, 0, 0},
    };
    int const fd = s.getDescriptor();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.id) {
        case 1:
            s.setTcpNoDelay(c.value != 0);
            EXPECT_EQ(s.getTcpNoDelay(), c.expected != 0);
            break;
        case 128:
            // The value also serves as the switch: 0 turns lingering off.
            s.setSoLinger(c.value != 0, c.value);
            EXPECT_EQ(s.getSoLinger(), c.expected);
            break;
        case 4102:
            s.setSoTimeout(c.value);
            EXPECT_EQ(s.getSoTimeout(), c.expected);
            break;
        default:
            break;
        }
        if (c.level != 0) {
            // Compared as on or off, since a set flag may be reported as any number other than 0.
            EXPECT_EQ(socketOption(fd, c.level, c.name) != 0, c.system != 0);
        }
    }
    linger l{};
    socklen_t size = sizeof l;
    s.setSoLinger(true, 30);
    // getSoLinger returns a single number, so the switch and the seconds are read from the system
    // one by one.
    getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &size);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 30);

    // The flag, keep-alive and the bound address through the implementation's own table; the
    // flag leaves the socket as it was.
    impl.create(address("127.0.0.1"), true);
    int const delayBefore = socketOption(impl.getDescriptor(), IPPROTO_TCP, TCP_NODELAY);
    impl.setOption(8192, 1, sizeof(int));
    EXPECT_EQ(impl.getOption(8192), 1);
    EXPECT_EQ(socketOption(impl.getDescriptor(), IPPROTO_TCP, TCP_NODELAY), delayBefore);
    impl.setOption(8192, 0, sizeof(int));
    EXPECT_EQ(impl.getOption(8192), 0);
    impl.bind(address("127.0.0.1"), 0);
    // The address comes back as one integer with its first part in the highest byte: 0x7f is 127
    // and the last byte is 1, which makes 127.0.0.1.
    EXPECT_EQ(impl.getOption(15), 0x7f000001);
    impl.setOption(8, 1, sizeof(int));
    EXPECT_EQ(socketOption(impl.getDescriptor(), SOL_SOCKET, SO_KEEPALIVE), 1);
    impl.close();
    s.close();
}

TEST(Socket, OptionErrorsAndStaleErrno)
{
    PlainSocketImpl impl;
    impl.create(address("127.0.0.1"), true);
    struct Case {
        char const* what;
        int staleErrno;
        std::function<void()> call;
        char const* text;
    };
    // A value left in errno by an earlier call must not change the class or the text.
    Case const cases[] = {
        {"unknown id set", 0, [&] { impl.setOption(99, 1, sizeof(int)); }, "unrecognized TCP option: 99"},
        {"bound address set", ECONNREFUSED, [&] { impl.setOption(15, 1, sizeof(int)); }, "Cannot re-bind socket"},
        {"keep-alive read", EADDRINUSE, [&] { impl.getOption(8); }, "invalid option"},
        {"unknown id read", EHOSTUNREACH, [&] { impl.getOption(99); }, "invalid option"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Set after the trace and right before the call. By the mapping in the SocketError tests,
        // ECONNREFUSED, EADDRINUSE and EHOSTUNREACH would each give another class if errno were
        // read.
        errno = c.staleErrno;
        EXPECT_TRUE(raisesExactly<SocketException>(c.call, c.text));
    }
    // Kept out of the table because a bad argument raises another class than the SocketException
    // checked there.
    EXPECT_TRUE(raisesExactly<IllegalArgumentException>([&] { impl.setOption(4102, -1, sizeof(int)); },
                                                        "timeout < 0"));
    impl.close();
    // Once closed, the implementation must report its own state. ETIMEDOUT, if it were read, would
    // turn this into a NoRouteToHostException.
    errno = ETIMEDOUT;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.available(); }, "Socket closed"));
    errno = ECONNREFUSED;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.listen(1); }, "Socket closed"));
    unsigned char byte = 0;
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.read(&byte, 0, 1); }, "Socket closed"));
    EXPECT_TRUE(raisesExactly<SocketException>([&] { impl.write(&byte, 0, 1); }, "Socket closed"));
}

TEST(Socket, ReadAndWriteArgumentsAreChecked)
{
    PythonPeer peer({"hold"});
    Socket s("127.0.0.1", peer.port());
    unsigned char buffer[4];
    InputStream* in = s.getInputStream();
    OutputStream* out = s.getOutputStream();
    EXPECT_TRUE(raisesExactly<ArrayIndexOutOfBoundsException>([&] { in->read(buffer, -1, 2); }, "socketRead"));
    EXPECT_TRUE(raisesExactly<ArrayIndexOutOfBoundsException>([&] { in->read(buffer, 0, -2); }, "socketRead"));
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { out->write(nullptr, 0, 2); }, "socketWrite"));
    EXPECT_TRUE(raisesExactly<ArrayIndexOutOfBoundsException>([&] { out->write(buffer, -1, 2); }, "socketWrite"));
    // Each piece of a gathered write is checked by itself, so a bad length is refused in either
    // place, as is a null second piece with a length above 0.
    EXPECT_TRUE(raisesExactly<ArrayIndexOutOfBoundsException>([&] { out->writeGathered(buffer, -1, buffer, 2); },
                                                               "socketWrite"));
    EXPECT_TRUE(raisesExactly<ArrayIndexOutOfBoundsException>([&] { out->writeGathered(buffer, 2, buffer, -1); },
                                                               "socketWrite"));
    EXPECT_TRUE(raisesExactly<NullPointerException>([&] { out->writeGathered(buffer, 2, nullptr, 2); }, "socketWrite"));
    EXPECT_EQ(in->available(), 0);
    s.close();
}

namespace {

class PlainFactory : public SocketImplFactory {
public:
    SocketImpl* createSocketImpl() override { return new PlainSocketImpl(); }
};

// Returns null, so that the test can see a Socket raise instead of going on without an
// implementation.
class BrokenFactory : public SocketImplFactory {
public:
    SocketImpl* createSocketImpl() override { return nullptr; }
};

}  // namespace

TEST(Socket, FactoriesAreInstalledOnce)
{
    // The installed factory makes the same implementation as none, so other tests of this
    // program are not affected by it.
    static PlainFactory plain;
    // The factory stays installed after the test ends, which is why the object is static. An
    // install works once per process, and a second one raises even with the same factory.
    Socket::setSocketImplFactory(&plain);
    EXPECT_TRUE(raisesExactly<SocketException>([] { Socket::setSocketImplFactory(&plain); },
                                               "factory already defined"));
    // ServerSocket has a factory slot of its own: this first install succeeds although Socket's is
    // already taken.
    ServerSocket::setSocketFactory(&plain);
    EXPECT_TRUE(raisesExactly<SocketException>([] { ServerSocket::setSocketFactory(&plain); },
                                               "Factory already defined"));
    BrokenFactory broken;
    // A factory given to the constructor comes before the installed one, which would have made a
    // working implementation.
    EXPECT_TRUE(raisesExactly<Exception>([&] { Socket s(&broken); }, "failed to create socket"));
    PythonPeer peer({"hold"});
    Socket s("127.0.0.1", peer.port(), &plain);
    EXPECT_TRUE(s.isSocketOpen());
    s.close();
}

TEST(Socket, LocalPortIsBoundOnTheLocalAddressAsked)
{
    PythonPeer peer({"hold"});
    int localPort = 0;
    {
        // Used only to find a free port number. The inner block ends its life before the number is
        // bound below.
        RefusingPort free;
        localPort = free.port();
    }
    Socket s(nullptr);
    s.init(address("127.0.0.1"), peer.port(), address("127.0.0.2"), localPort, true);
    EXPECT_EQ(s.getLocalPort(), localPort);
    std::vector<std::string> const seen = peer.nextLine();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], "127.0.0.2");
    EXPECT_EQ(seen[2], std::to_string(localPort));
    s.close();
}

TEST(Socket, EachResolvedAddressIsTriedInTurn)
{
    // ::1 comes first and refuses; the IPv4 listener answers.
    {
        PythonPeer peer({"hold"});
        // Makes sure the name resolves to the IPv6 address first; otherwise the connection below
        // would succeed at the first try and show nothing about going on to the next.
        EXPECT_EQ(VL_InetAddress::getByName(UTL_String(kDualStackHost)).getInetFamily(), AF_INET6);
        Socket s(kDualStackHost, peer.port());
        EXPECT_EQ(numeric(s.getInetAddress()), "127.0.0.1");
        EXPECT_EQ(peer.nextLine().at(1), "127.0.0.1");
        s.close();
    }
    // When the first answers, it is the one used.
    {
        PythonPeer peer({"--v6", "hold"});
        Socket s(kDualStackHost, peer.port());
        EXPECT_EQ(numeric(s.getInetAddress()), "::1");
        EXPECT_EQ(peer.nextLine().at(1), "::1");
        s.close();
    }
    // When none answers, the last failure is raised.
    RefusingPort refusing;
    // Neither address has a listener on this port, so the constructor runs out of addresses and
    // raises.
    EXPECT_TRUE(raisesExactly<IOException>([&] { Socket s(kDualStackHost, refusing.port()); },
                                           "(ECONNREFUSED) Connection refused"));
}
