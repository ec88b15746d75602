/*
 * Lets a server negotiator answer a client's block on an accepted loopback socket and checks the
 * reply, the kind of failure and the last error. HostNegotiation::run puts the negotiator on a
 * host thread while the calling thread plays the client: it writes the block, collects up to eight
 * reply bytes, closes its end and joins the host. The client does not go on to the transport's
 * set-up, so even an accepted negotiation ends in an exception there; the exception's type tells
 * it from a refused one.
 */
#include "cs/connection/QVPServerNegotiator.h"

#include "Streams/Exception.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/runtime/Logger.h"
#include "tests/cs/support/ProtocolPeers.h"
#include "tests/cs/support/RecordingLogger.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using corvane::QVPServerNegotiator;

namespace {

// At most one of the three flags is set, since each marks a different way out of
// negotiateProtocol.
struct HostOutcome {
    bool handlerReturned = false;
    bool negotiationFailed = false; // corvane::Exception thrown by the negotiation itself
    bool handlerFailed = false;     // CS_Exception from the transport's set-up
    unsigned int lastError = 0;
    Bytes reply;                    // the reply the client received; empty when none came
};

// One accepted connection negotiating on a host thread with what the client side writes.
class HostNegotiation {
public:
    // The address is the one the client connects from; a second loopback address plays the remote
    // peer although both ends are on this machine.
    explicit HostNegotiation(char const* clientAddress = "127.0.0.1") : m_sockets(clientAddress)
    {
        m_connection->acceptSocket(m_sockets.releaseAccepting());
    }

    // Writes the client's bytes, reads the reply when one comes, then ends the client's side.
    HostOutcome run(QVPServerNegotiator& negotiator, Bytes const& block, unsigned char* data = nullptr,
                    unsigned long* length = nullptr)
    {
        HostOutcome outcome;
        Socket* socket = m_connection->getSocket();
        // The host thread writes the flags and lastError while the calling thread fills reply.
        // These are separate members, and the join comes before the outcome is returned, so no
        // lock is needed.
        std::thread host([&] {
            try {
                negotiator.negotiateProtocol(m_connection.get(), socket->getInputStream(), socket->getOutputStream(),
                                             data, length);
                outcome.handlerReturned = true;
            } catch (CS_Exception const&) {
                outcome.handlerFailed = true;
            } catch (corvane::Exception const&) {
                outcome.negotiationFailed = true;
            }
            // This has to be read on the host thread, where the failure happened, and before that
            // thread ends.
            outcome.lastError = corvane::Exception::getLastError();
            // A host that failed without replying ends here, so the client sees only what was sent.
            if (outcome.negotiationFailed)
                socket->close();
        });
        Socket& client = m_sockets.connecting();
        if (!block.empty()) {
            client.getOutputStream()->write(block.data(), 0, static_cast<int>(block.size()));
            client.getOutputStream()->flush();
        }
        unsigned char byte;
        // Reading stops at eight bytes, the size of a reply, because an accepting host may go on
        // to send the transport's own messages. End of stream and a stream exception both simply
        // end the reply, which stays empty when nothing came.
        try {
            while (outcome.reply.size() < 8 && client.getInputStream()->read(&byte, 0, 1) == 1)
                outcome.reply.push_back(byte);
        } catch (::Exception const&) {
        }
        // The close must come before the join. A host that has accepted is waiting in the
        // transport's set-up for a client message that will not come, and it is the closed socket
        // that makes it fail and lets its thread end.
        client.close();
        host.join();
        return outcome;
    }

private:
    LoopbackSockets m_sockets;
    ScopedConnection m_connection;
};

struct HostCase {
    char const* name;
    char const* clientAddress;
    unsigned int offer;
    Bytes block;
    Bytes reply; // empty: no reply at all
};

TEST(ServerNegotiation, RepliesFollowTheOfferTheClientAndWhereItIs)
{
    FrameworkScope framework;
    const Bytes marker{'_', 'U', 'S', 'E', 'R', 'S', 'A', '_'};
    // A client value of 0x3a01 names both transports and compression. The local peer gets 0x2a01
    // although the offer 0x1af0 lacks the bit 0x2000; the remote peer gets 0x1a01, written as 0xb4
    // 0x01. Refusals carry the version -1, hence 0xff 0xff, and a value in place of options:
    // 0x2b60 is 11104, 0x2bb4 is 11188, and 0x80 0xa0 0x00 0x00 is 0x100000.
    const HostCase cases[] = {
        {"local peer gets plain TCP without cipher", "127.0.0.1", 0x1af0,
         {0x00, 0x05, 0x80, 0x80, 0x3a, 0x01, 0, 0}, {0x00, 0x05, 0x80, 0x80, 0x2a, 0x01, 0, 0}},
        {"remote peer gets TLS", "127.0.0.2", 0x1a00,
         {0x00, 0x05, 0x80, 0x80, 0x3a, 0x01, 0, 0}, {0x00, 0x05, 0xb4, 0x01, 0, 0, 0, 0}},
        {"TLS required", "127.0.0.2", 0x1a00,
         {0x00, 0x05, 0x80, 0x80, 0x2a, 0x00, 0, 0}, {0xff, 0xff, 0x80, 0xa0, 0, 0, 0, 0}},
        {"plain TCP required", "127.0.0.2", 0x2a00,
         {0x00, 0x05, 0xb4, 0x00, 0, 0, 0, 0}, {0xff, 0xff, 0x80, 0x80, 0x2b, 0x60, 0, 0}},
        {"version 3 loses the keep-alive bit", "127.0.0.1", 0x2a02,
         {0x00, 0x03, 0x80, 0x80, 0x2a, 0x00, 0, 0}, {0x00, 0x03, 0x80, 0x80, 0x2a, 0x00, 0, 0}},
        {"version 5 keeps the keep-alive bit", "127.0.0.1", 0x2a02,
         {0x00, 0x05, 0x80, 0x80, 0x2a, 0x00, 0, 0}, {0x00, 0x05, 0x80, 0x80, 0x2a, 0x02, 0, 0}},
        {"version 6 is answered with 5", "127.0.0.1", 0x2a00,
         {0x00, 0x06, 0x80, 0x80, 0x2a, 0x00, 0, 0}, {0x00, 0x05, 0x80, 0x80, 0x2a, 0x00, 0, 0}},
        {"version 2 is refused", "127.0.0.1", 0x2a00,
         {0x00, 0x02, 0x80, 0x80, 0x2a, 0x00, 0, 0}, {0xff, 0xff, 0x80, 0x80, 0x2b, 0xb4, 0, 0}},
        {"refusal marker", "127.0.0.1", 0x2a00, marker, {0xff, 0xff, 0x80, 0x80, 0x2b, 0xb4, 0, 0}},
        {"cipher bit from the client: no reply", "127.0.0.1", 0x2a00,
         {0x00, 0x05, 0x80, 0x80, 0x3a, 0x10, 0, 0}, {}},
        {"no transport from the client: no reply", "127.0.0.1", 0x2a00, {0x00, 0x05, 0x94, 0x00, 0, 0, 0, 0}, {}},
    };
    for (HostCase const& c : cases) {
        SCOPED_TRACE(c.name);
        HostNegotiation negotiation(c.clientAddress);
        QVPServerNegotiator negotiator(c.offer);
        const HostOutcome outcome = negotiation.run(negotiator, c.block);
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_FALSE(outcome.handlerReturned) << "the client ends before the transport's set-up";
        // An accepted version such as 5 starts with the byte 0x00 and a refusal with 0xff. The
        // test for an empty reply comes first, because there is no byte to look at then.
        const bool accepted = !c.reply.empty() && c.reply[0] != 0xff;
        EXPECT_EQ(outcome.handlerFailed, accepted);
        EXPECT_EQ(outcome.negotiationFailed, !accepted);
    }
}

TEST(ServerNegotiation, BadClientOptionsComeBackThroughData)
{
    FrameworkScope framework;
    HostNegotiation negotiation;
    QVPServerNegotiator negotiator(0x2a00);
    const Bytes block{0x00, 0x05, 0x80, 0x80, 0x3a, 0x10, 0, 0};
    unsigned char data[8] = {};
    // Goes in as the room in data and comes back as the number of client bytes stored there; the
    // test below with three bytes gets 3 back.
    unsigned long length = 8;
    const HostOutcome outcome = negotiation.run(negotiator, block, data, &length);
    EXPECT_EQ(outcome.lastError, 11375u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(Bytes(data, data + 8), block);
}

TEST(ServerNegotiation, ThreeBytesThenSilenceIsRefusedWithoutReplyAfterTheTimeout)
{
    FrameworkScope framework;
    HostNegotiation negotiation;
    QVPServerNegotiator negotiator(0x2a00);
    // The client keeps its end open while it waits for a reply, so the host's read of the missing
    // five bytes is ended by this timeout alone. The host then closes its socket, which ends the
    // client's wait too.
    negotiator.setNegotiationTimeout(200);
    unsigned char data[8] = {};
    unsigned long length = 8;
    const HostOutcome outcome = negotiation.run(negotiator, {0x00, 0x05, 0x80}, data, &length);
    EXPECT_TRUE(outcome.negotiationFailed);
    EXPECT_TRUE(outcome.reply.empty());
    EXPECT_EQ(outcome.lastError, 11375u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{0x00, 0x05, 0x80}));
}

TEST(ServerNegotiation, SilentPeerIsLoggedAsAnErrorOnceAndThenAsATrace)
{
    FrameworkScope framework;
    CS_RCPtr<RecordingLogger*> logger(new RecordingLogger);
    corvane::Logger::setLogger(logger);
    QVPServerNegotiator negotiator(0x2a00);
    negotiator.setNegotiationTimeout(100);
    CS_RCPtr<corvane::ProtocolNegotiator*> duplicate(negotiator.duplicate());
    // Both runs use the default client address, so the duplicate meets the same silent peer as the
    // original. The first failure is logged as an Error and the second, through the shared record
    // of that peer, as a Trace.
    for (corvane::ProtocolNegotiator* each : {static_cast<corvane::ProtocolNegotiator*>(&negotiator), duplicate.get()}) {
        HostNegotiation negotiation;
        const HostOutcome outcome = negotiation.run(*static_cast<QVPServerNegotiator*>(each), {});
        EXPECT_TRUE(outcome.negotiationFailed);
        EXPECT_EQ(outcome.lastError, 11377u);
        EXPECT_TRUE(outcome.reply.empty());
    }
    std::vector<corvane::Logger::Type> types;
    // The messages with the peer's text; the exception's own entry has none.
    for (auto const& message : logger->written)
        if (message.id == 11377 && message.hasFormat)
            types.push_back(message.type);
    EXPECT_EQ(types, (std::vector<corvane::Logger::Type>{corvane::Logger::Error, corvane::Logger::Trace}))
        << "the duplicate shares the last failing peer";
}

TEST(ServerNegotiation, ArgumentsAreChecked)
{
    FrameworkScope framework;
    ScopedConnection noSocket;
    LoopbackSockets sockets;
    InputStream* in = sockets.accepting().getInputStream();
    OutputStream* out = sockets.accepting().getOutputStream();
    QVPServerNegotiator negotiator(0x2a00);
    // The streams come from a real socket pair, so in the last call the only thing wrong is the
    // connection, which was never given a socket.
    EXPECT_THROW(negotiator.negotiateProtocol(nullptr, in, out, nullptr, nullptr), corvane::Exception);
    EXPECT_THROW(negotiator.negotiateProtocol(noSocket.get(), nullptr, out, nullptr, nullptr), corvane::Exception);
    EXPECT_THROW(negotiator.negotiateProtocol(noSocket.get(), in, nullptr, nullptr, nullptr), corvane::Exception);
    EXPECT_THROW(negotiator.negotiateProtocol(noSocket.get(), in, out, nullptr, nullptr), corvane::Exception)
        << "a connection without a socket";
}

} // namespace
