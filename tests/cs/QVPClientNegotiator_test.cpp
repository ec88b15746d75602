/*
 * Plays the host's side of the client's protocol negotiation over loopback sockets. The client
 * sends an 8-byte block with version and options, reads an 8-byte reply, and then either fails
 * with a code or builds a plain TCP or TLS handler. The negotiation blocks on reads, so it runs on
 * its own thread while the test thread reads the block and writes a scripted reply. Last errors
 * are read on the negotiating thread before it ends. Completed steps are kept in the negotiator,
 * so a call interrupted by "would block" can be repeated without sending the block again.
 */
#include "cs/connection/QVPClientNegotiator.h"

#include "Streams/Exception.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPoverSSLClient.h"
#include "cs/connection/QVPoverTCPClient.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "tests/cs/support/ProtocolPeers.h"
#include "tests/support/FragmentingInputStream.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using corvane::QVPClientNegotiator;

namespace {

// What a negotiation on another thread ended with, read on that thread.
struct Outcome {
    // A CS_Exception counts as HandlerFailed. Among the corvane exceptions, message code 0 means
    // NegotiationFailed, and WouldBlock has a kind of its own.
    enum Kind { Returned, NegotiationFailed, HandlerFailed, WouldBlock, Other } kind = Other;
    unsigned int lastError = 0;  // the thread's last error (the innermost code)
    int serverLastError = 0;     // the component server's last error
};

// An input stream that fails once with "would block" before its first read, as a
// non-blocking socket would.
class StallOnceInputStream : public InputStream {
public:
    explicit StallOnceInputStream(InputStream* in) : m_in(in) {}
    using InputStream::read;
    // The single-byte read does not stall, so the test depends on the negotiator using the block
    // read for its reply.
    unsigned char read() override { return m_in->read(); }
    int read(unsigned char* b, int off, int n) override
    {
        if (m_stall) {
            // Cleared before the throw, so that the repeated call gets through to the real stream.
            m_stall = false;
            throw corvane::Exception(corvane::msg::WouldBlock, nullptr);
        }
        return m_in->read(b, off, n);
    }

private:
    InputStream* m_in;
    bool m_stall = true;
};

// True when the stream ends without another byte (the sender closed and sent nothing more).
bool endsHere(Socket& socket)
{
    // Blocks until a byte or the end arrives, so the other end must be closed first or this would
    // wait without limit.
    try {
        unsigned char byte;
        return socket.getInputStream()->read(&byte, 0, 1) <= 0;
    } catch (::Exception const&) {
        // A connection that breaks off also brings no further byte, so an exception counts as the
        // end.
        return true;
    }
}

// A host end that resets the connection: a raw accepted descriptor, so that nothing sends an
// orderly end before the reset.
class ResettingHost {
public:
    ResettingHost()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so the port is 0 and the system picks a free one; getsockname then
        // reads back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~ResettingHost() { ::close(m_listener); }
    int port() const { return m_port; }

    // Accepts, reads n bytes and resets the connection.
    void readAndReset(int n)
    {
        // The client may already have connected: the listen backlog completes the connection
        // before accept is called.
        const int peer = ::accept(m_listener, nullptr, nullptr);
        unsigned char byte;
        // Takes the client's bytes one at a time and stops early if the connection ends, so the
        // reset comes after the block has arrived.
        for (int i = 0; i < n && ::recv(peer, &byte, 1, 0) == 1; ++i) {
        }
        // Lingering switched on with a time of zero makes close send a reset in place of an
        // orderly end.
        const linger abort{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(peer);
    }

private:
    int m_listener;
    int m_port = 0;
};

class ClientNegotiation : public ::testing::Test {
protected:
    // Runs the negotiation on its own thread against whatever the test's peer plays.
    Outcome negotiate(QVPClientNegotiator& negotiator, InputStream* input = nullptr, unsigned char* data = nullptr,
                      unsigned long* length = nullptr)
    {
        // Written on the side thread and returned after the join, so the two threads never touch
        // it at the same time.
        Outcome outcome;
        std::thread side([&] {
            // Clears both codes on the thread that negotiates, so what is read below comes from
            // this negotiation.
            corvane::Exception::setLastError(0);
            CS_ComponentServer::setLastError(0);
            try {
                negotiator.negotiateProtocol(client.get(),
                                             input != nullptr ? input : sockets.connecting().getInputStream(),
                                             sockets.connecting().getOutputStream(), data, length);
                outcome.kind = Outcome::Returned;
            } catch (CS_Exception const&) {
                outcome.kind = Outcome::HandlerFailed;
            } catch (corvane::Exception const& e) {
                outcome.kind = e.getMessageCode() == corvane::msg::WouldBlock ? Outcome::WouldBlock
                               : e.getMessageCode() == 0                 ? Outcome::NegotiationFailed
                                                                         : Outcome::Other;
            } catch (...) {
            }
            outcome.lastError = corvane::Exception::getLastError();
            outcome.serverLastError = CS_ComponentServer::getLastError();
        });
        // The host's side: the client's block, then the scripted reply, then the end.
        received = peer.read(8);
        for (Bytes const& piece : reply)
            peer.write(piece);
        peer.flush();
        // Ends the connection even when reply is empty; without this the client would go on
        // waiting for bytes and the join would not return.
        sockets.accepting().close();
        side.join();
        return outcome;
    }

    FrameworkScope framework;
    LoopbackSockets sockets;
    ScopedConnection client;
    // Takes the accepting socket by reference to the pair, so it must be declared after sockets.
    ScriptedPeer peer{sockets.accepting()};
    std::vector<Bytes> reply; // written in pieces, each its own write and flush
    Bytes received;
};

TEST_F(ClientNegotiation, BlockCarriesVersionFiveAndTheRequestedOptions)
{
    // The block is two bytes of version, the options as a packed number and zeros up to 8 bytes.
    // 0x3a00 is packed as 0x80 0x80 0x3a 0x00.
    for (auto [options, expected] : {std::pair{0x3a00u, Bytes{0x00, 0x05, 0x80, 0x80, 0x3a, 0x00, 0x00, 0x00}},
                                     std::pair{0x3a01u, Bytes{0x00, 0x05, 0x80, 0x80, 0x3a, 0x01, 0x00, 0x00}}}) {
        // Each case needs a connection of its own, because the host closes it at the end.
        LoopbackSockets pair;
        ScriptedPeer host(pair.accepting());
        QVPClientNegotiator negotiator(options, nullptr);
        std::thread side([&] {
            try {
                negotiator.negotiateProtocol(client.get(), pair.connecting().getInputStream(),
                                             pair.connecting().getOutputStream(), nullptr, nullptr);
            } catch (...) {
            }
        });
        EXPECT_EQ(host.read(8), expected);
        // No reply is sent, so the negotiation fails; its exception is of no interest here, and
        // BlockSent remains the sole completed step.
        pair.accepting().close();
        side.join();
        EXPECT_EQ(negotiator.getCompletedSteps(), QVPClientNegotiator::BlockSent);
    }
}

struct RefusedReply {
    char const* name;
    Bytes reply;
    unsigned int code;    // the thread's last error: the host's code or the refusal
    int serverLastError;  // what the session is told
};

TEST_F(ClientNegotiation, RefusedRepliesFailWithTheirCodeAndLastError)
{
    // The numbers are packed in seven-bit groups. 0xb4 0x05 is 0x34 * 128 + 5 = 0x1a05, where bit
    // 0x04 is not accepted, and 0x94 0x00 is 0x0a00, which has neither transport bit. Version
    // 0xffff announces a host error: 0x80 0x80 0x2b 0x56 is 0x2b56 = 11094.
    const RefusedReply cases[] = {
        {"host error -1", {0xff, 0xff, 0x7f, 0, 0, 0, 0, 0}, 0xffffffffu, 0},
        {"host requires TLS", {0xff, 0xff, 0x80, 0xa0, 0, 0, 0, 0}, 0x100000u, 0},
        {"host busy", {0xff, 0xff, 0x80, 0x80, 0x2b, 0x56, 0, 0}, 11094u, 30},
        {"version 3", {0x00, 0x03, 0xb4, 0x01, 0, 0, 0, 0}, 11188u, 23},
        {"refusal marker", {'_', 'U', 'S', 'E', 'R', 'S', 'A', '_'}, 11188u, 23},
        {"bit outside the accepted set", {0x00, 0x05, 0xb4, 0x05, 0, 0, 0, 0}, 11375u, 0},
        {"no transport", {0x00, 0x05, 0x94, 0x00, 0, 0, 0, 0}, 11375u, 0},
    };
    for (RefusedReply const& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSockets pair;
        ScriptedPeer host(pair.accepting());
        QVPClientNegotiator negotiator(0x3a00, nullptr);
        Outcome outcome;
        // A new thread for each case keeps the last error of one case out of the next.
        std::thread side([&] {
            try {
                negotiator.negotiateProtocol(client.get(), pair.connecting().getInputStream(),
                                             pair.connecting().getOutputStream(), nullptr, nullptr);
            } catch (CS_Exception const&) {
                outcome.kind = Outcome::HandlerFailed;
            } catch (corvane::Exception const& e) {
                outcome.kind = e.getMessageCode() == 0 ? Outcome::NegotiationFailed : Outcome::Other;
            }
            outcome.lastError = corvane::Exception::getLastError();
            outcome.serverLastError = CS_ComponentServer::getLastError();
        });
        // Reads the block before answering, as a host would, which also shows that the client sent
        // all 8 bytes.
        host.read(8);
        host.write(c.reply);
        host.flush();
        side.join();
        EXPECT_EQ(outcome.kind, Outcome::NegotiationFailed) << "\"Failed to negotiate protocol.\"";
        EXPECT_EQ(outcome.lastError, c.code);
        EXPECT_EQ(outcome.serverLastError, c.serverLastError);
        // A refusal must come before any transport handler is built.
        EXPECT_TRUE(negotiator.getHandler().isNull());
    }
}

TEST_F(ClientNegotiation, RefusedOptionsComeBackThroughDataWhenItHasRoom)
{
    const Bytes refused{0x00, 0x05, 0xb4, 0x05, 0, 0, 0, 0};
    reply = {refused};
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    unsigned char data[8] = {};
    // Goes in as the room in data and comes back as the number of bytes stored there, here 8 both
    // times.
    unsigned long length = 8;
    EXPECT_EQ(negotiate(negotiator, nullptr, data, &length).lastError, 11375u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(Bytes(data, data + 8), refused);
}

TEST_F(ClientNegotiation, DataTooSmallForTheReplyIsLeftAlone)
{
    reply = {{0x00, 0x05, 0xb4, 0x05, 0, 0, 0, 0}};
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    unsigned char data[8] = {};
    // One byte less than the reply needs. Nothing is copied, not even in part, and the length
    // stays as the caller set it.
    unsigned long length = 7;
    negotiate(negotiator, nullptr, data, &length);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(Bytes(data, data + 8), Bytes(8, 0));
}

struct AcceptedReply {
    char const* name;
    Bytes reply;
    bool plainTCP; // else TLS
};

// The host ends the connection right after its reply, so the transport's own set-up fails; the
// handler the negotiator built shows which transport the reply chose.
TEST_F(ClientNegotiation, AcceptedReplyBuildsTheTransportItNames)
{
    // 0x2a00 has just the plain TCP bit 0x2000. 0x3a00 has that and the TLS bit 0x1000, and plain
    // TCP wins. 0xb4 0x01 is 0x34 * 128 + 1 = 0x1a01: TLS, with compression in the lowest bit.
    const AcceptedReply cases[] = {
        {"version 4, plain TCP", {0x00, 0x04, 0x80, 0x80, 0x2a, 0x00, 0, 0}, true},
        {"both transports: plain TCP", {0x00, 0x05, 0x80, 0x80, 0x3a, 0x00, 0, 0}, true},
        {"TLS with compression", {0x00, 0x05, 0xb4, 0x01, 0, 0, 0, 0}, false},
    };
    for (AcceptedReply const& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSockets pair;
        ScriptedPeer host(pair.accepting());
        QVPClientNegotiator negotiator(0x3a01, nullptr);
        Outcome outcome;
        std::thread side([&] {
            try {
                negotiator.negotiateProtocol(client.get(), pair.connecting().getInputStream(),
                                             pair.connecting().getOutputStream(), nullptr, nullptr);
                outcome.kind = Outcome::Returned;
            } catch (CS_Exception const&) {
                outcome.kind = Outcome::HandlerFailed;
            } catch (...) {
            }
        });
        host.read(8);
        host.write(c.reply);
        host.flush();
        // Makes the transport's set-up fail instead of waiting for a host that has nothing more to
        // say.
        pair.accepting().close();
        side.join();
        // The handler throws a CS_Exception, and the negotiator lets it pass without turning it
        // into its own "Failed to negotiate protocol."
        EXPECT_EQ(outcome.kind, Outcome::HandlerFailed) << "the transport's failure leaves as it is";
        // All three low step bits are set although the transport failed afterwards, and the
        // handler is still there to look at.
        EXPECT_EQ(negotiator.getCompletedSteps(), 0x7u);
        auto* handler = negotiator.getHandler().get();
        ASSERT_NE(handler, nullptr);
        if (c.plainTCP)
            EXPECT_NE(dynamic_cast<corvane::QVPoverTCPClient*>(handler), nullptr);
        else
            EXPECT_NE(dynamic_cast<corvane::QVPoverSSLClient*>(handler), nullptr);
    }
}

TEST_F(ClientNegotiation, ReplyArrivingInPiecesIsReadWhole)
{
    // The cut falls inside the packed options, between 0xb4 and 0x05, so parsing after the first
    // piece would miss the bit that causes 11375.
    reply = {{0x00, 0x05, 0xb4}, {0x05, 0, 0, 0, 0}};
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    FragmentingInputStream slow(sockets.connecting().getInputStream(), 1);
    EXPECT_EQ(negotiate(negotiator, &slow).lastError, 11375u) << "parsed only once all 8 bytes were there";
    EXPECT_EQ(received, (Bytes{0x00, 0x05, 0x80, 0x80, 0x3a, 0x00, 0x00, 0x00}));
}

TEST_F(ClientNegotiation, HostThatEndsBeforeReplyingIsARefusal)
{
    // With reply left empty, negotiate reads the block and then closes in an orderly way, which
    // gives 23; the reset in the next test gives 26.
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    const Outcome outcome = negotiate(negotiator);
    EXPECT_EQ(outcome.kind, Outcome::NegotiationFailed);
    EXPECT_EQ(outcome.serverLastError, 23) << "the block was sent, no reply came";
}

TEST_F(ClientNegotiation, HostThatResetsBeforeReplyingIsAReset)
{
    ResettingHost host;
    Socket socket("127.0.0.1", host.port());
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    Outcome outcome;
    std::thread side([&] {
        try {
            negotiator.negotiateProtocol(client.get(), socket.getInputStream(), socket.getOutputStream(), nullptr,
                                         nullptr);
        } catch (corvane::Exception const& e) {
            outcome.kind = e.getMessageCode() == 0 ? Outcome::NegotiationFailed : Outcome::Other;
        }
        // Read here and not after the join, because the value belongs to the negotiating thread.
        outcome.serverLastError = CS_ComponentServer::getLastError();
    });
    // Reading all 8 bytes first places the reset after the block and before any reply.
    host.readAndReset(8);
    side.join();
    EXPECT_EQ(outcome.kind, Outcome::NegotiationFailed);
    EXPECT_EQ(outcome.serverLastError, 26);
}

TEST_F(ClientNegotiation, WouldBlockKeepsTheStepsAndTheRepeatedCallDoesNotResend)
{
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    StallOnceInputStream stalling(sockets.connecting().getInputStream());
    std::thread side([&] {
        // Both calls use the same negotiator. The first sends the block and stalls on the reply;
        // the second finds BlockSent set and goes straight to reading.
        for (int call = 0; call < 2; ++call) {
            try {
                negotiator.negotiateProtocol(client.get(), &stalling, sockets.connecting().getOutputStream(), nullptr,
                                             nullptr);
            } catch (corvane::Exception const& e) {
                // Any other failure ends the thread; the refusal of 0x1a05 in the second call
                // leaves this way.
                if (e.getMessageCode() != corvane::msg::WouldBlock)
                    return;
                EXPECT_EQ(negotiator.getCompletedSteps(), QVPClientNegotiator::BlockSent);
            }
        }
    });
    EXPECT_EQ(peer.read(8), (Bytes{0x00, 0x05, 0x80, 0x80, 0x3a, 0x00, 0x00, 0x00}));
    // A refused reply is used on purpose: an accepted one would build a transport, whose own bytes
    // could be mistaken for a second block.
    peer.write({0x00, 0x05, 0xb4, 0x05, 0, 0, 0, 0});
    peer.flush();
    side.join();
    // Closing the client's end lets endsHere tell a clean end from a second block, whose first
    // byte it would read.
    sockets.connecting().close();
    EXPECT_TRUE(endsHere(sockets.accepting())) << "the block went out once";
}

TEST_F(ClientNegotiation, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    // 0x0a00 lacks both transport bits, 0x2000 and 0x1000, so there is nothing to offer the host.
    QVPClientNegotiator noTransport(0x0a00, nullptr);
    InputStream* in = sockets.connecting().getInputStream();
    OutputStream* out = sockets.connecting().getOutputStream();
    EXPECT_THROW(noTransport.negotiateProtocol(client.get(), in, out, nullptr, nullptr), corvane::Exception);
    QVPClientNegotiator negotiator(0x3a00, nullptr);
    EXPECT_THROW(negotiator.negotiateProtocol(nullptr, in, out, nullptr, nullptr), corvane::Exception);
    EXPECT_THROW(negotiator.negotiateProtocol(client.get(), nullptr, out, nullptr, nullptr), corvane::Exception);
    EXPECT_THROW(negotiator.negotiateProtocol(client.get(), in, nullptr, nullptr, nullptr), corvane::Exception);
    // The two step masks are combined, so a step completed by either negotiator makes the check
    // fail.
    EXPECT_EQ(negotiator.getCompletedSteps() | noTransport.getCompletedSteps(), 0u);
    sockets.connecting().close();
    EXPECT_TRUE(endsHere(sockets.accepting())) << "nothing was sent";
}

TEST_F(ClientNegotiation, DuplicateStartsAfreshFromTheInitialOptions)
{
    reply = {{0x00, 0x05, 0xb4, 0x05, 0, 0, 0, 0}};
    QVPClientNegotiator negotiator(0x3a01, nullptr);
    // The refused reply leaves the original with a completed step, so a duplicate that copied its
    // progress would be noticed.
    negotiate(negotiator);
    CS_RCPtr<corvane::ProtocolNegotiator*> copy(negotiator.duplicate());
    // duplicate returns the base type, and the steps and the handler can be read only through the
    // derived one.
    auto* duplicate = dynamic_cast<QVPClientNegotiator*>(copy.get());
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->getOptions(), 0x3a01u);
    EXPECT_EQ(duplicate->getInitialOptions(), 0x3a01u);
    EXPECT_EQ(duplicate->getCompletedSteps(), 0u);
    EXPECT_TRUE(duplicate->getHandler().isNull());
}

} // namespace
