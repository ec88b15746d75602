/*
 * Runs the accepting side's handshake over the channel that the base class builds, then reports
 * the new connection. The exchange is strictly ordered: cookie out, echo in, class version maps,
 * id ranges and connection ids, with framing switched on last. The agreed version decides where
 * the maps and compatibility verdicts travel, so each read and write here has to match what the
 * peer does at the same point. A failure at any step leaves through failHandshake().
 */
#include "cs/connection/QVPServer.h"

#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClient.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace corvane {

namespace {
constexpr unsigned int NewConnectionFlags = 0x20;
constexpr QVPHandler::StackCodes ServerStackCodes {msg::OutputStreamNotMade, msg::InputStreamNotMade,
                                                   msg::OutputStreamNotMade, msg::InputStreamNotMade};

void drawCookie(unsigned char* cookie)
{
    std::srand(static_cast<unsigned int>(std::clock()));
    for (int i = 0; i < QVPClient::CookieSize; ++i)
        cookie[i] = static_cast<unsigned char>(std::rand());
}
} // namespace

QVPServer::QVPServer(CS_Connection* connection, InputStream* input, OutputStream* output, Options options,
                     short version)
    : QVPHandler(connection, input, output, options, version)
{
}

QVPServer::~QVPServer() = default;

void QVPServer::initialize(ProtocolNegotiator*)
{
    try {
        // Checked inside the try so that a missing object is recorded like any other handshake
        // failure.
        if (CS_ComponentServer::getServer() == nullptr || m_connection == nullptr)
            throw CS_Exception(msg::MissingObject);
        buildStreamStack(ServerStackCodes);
        // The counted copy keeps the channel alive until the handshake is over.
        const CS_RCPtr<CS_Channel*> channel = requireChannel();

        unsigned char cookie[QVPClient::CookieSize];
        drawCookie(cookie);
        channel->write(cookie, QVPClient::CookieSize);
        if (m_version > 3)
            writeOwnVersions(*channel);
        // The next step waits for the peer, so anything still held in an output buffer must leave
        // first or both sides would wait.
        channel->flush();

        unsigned char echo[QVPClient::CookieSize];
        channel->readFully(echo, 0, QVPClient::CookieSize);
        if (std::memcmp(echo, cookie, QVPClient::CookieSize) != 0)
            throw CS_Exception(msg::ServerCookieMismatch);
        // The order of the operands matters: with version 3 the peer has not seen our map yet, no
        // verdict is in the stream, and reading one would eat the bytes that follow.
        if (m_version > 3 && !channel->readBoolean())
            throw CS_Exception(msg::PeerIncompatible);
        readPeerVersions(*channel);

        unsigned int range[4];
        for (unsigned int& value : range)
            value = static_cast<unsigned int>(channel->readInt());
        m_connection->getIdRanges(range[0], range[1], range[2], range[3]);
        // Of the four values, the last two become this connection's id range, while the first two
        // are sent back to the peer below.
        m_connection->setIdRange(range[2], range[3]);
        m_connection->setRemoteId(static_cast<unsigned int>(channel->readInt()));

        channel->write(cookie, QVPClient::CookieSize);
        // The verdict is kept and sent before it is acted on, so an incompatible peer gets its
        // answer before this side throws.
        const bool compatible = connectionSchema();
        channel->writeBoolean(compatible);
        // Version 3 gets the map only here; version 5, for example, had it right after the first
        // cookie.
        if (m_version < 4)
            writeOwnVersions(*channel);
        for (unsigned int value : {m_connection->getLocalId(), range[0], range[1]})
            channel->writeInt(static_cast<int>(value));
        channel->flush();
        if (!compatible)
            throw CS_Exception(msg::PeerIncompatible);
        // A version 3 peer can judge compatibility only after receiving the map above, so its
        // verdict arrives last.
        if (m_version < 4 && !channel->readBoolean())
            throw CS_Exception(msg::PeerIncompatible);
        startFramingIfBuffered();
        reportConnection();
    } catch (...) {
        failHandshake(L"Stack Trace: QVPServer::initialize ()", false);
    }
}

int QVPServer::connectionSituation(Options options)
{
    // Each masked value is compared as a whole: options with both the TLS and the plain TCP bit
    // match neither transport and end as ConnectedUnknownTransport.
    const Options transport = options & ProtocolNegotiator::kTransportMask;
    const Options cipher = options & ProtocolNegotiator::kCipherMask;
    if (transport == ProtocolNegotiator::kTLS) {
        switch (cipher) {
        case ProtocolNegotiator::kCipherDES:
            return msg::ConnectedTLSCipherDES;
        case ProtocolNegotiator::kCipher20:
            return msg::ConnectedTLSCipher20;
        case ProtocolNegotiator::kCipher40:
            return msg::ConnectedTLSCipher40;
        case ProtocolNegotiator::kCipher80:
            return msg::ConnectedTLSCipher80;
        default:
            return msg::ConnectedTLS;
        }
    }
    if (transport == ProtocolNegotiator::kPlainTCP) {
        if (cipher == 0)
            return msg::ConnectedTCPPlain;
        // Over plain TCP only DES has a situation of its own; other ciphers share one.
        return cipher == ProtocolNegotiator::kCipherDES ? msg::ConnectedTCPCipherDES : msg::ConnectedTCPCipher;
    }
    return msg::ConnectedUnknownTransport;
}

void QVPServer::reportConnection()
{
    VL_InetAddress peer = m_connection->getPeerInetAddress();
    if (peer.isLocalHost())
        return;
    // Held in a local so that the text behind w_str() lasts through the call below.
    const UTL_String address = m_connection->getPeerAddressString();
    CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(NewConnectionFlags, FrameworkModule,
                                                               connectionSituation(m_options), L"%ls",
                                                               address.w_str());
}

} // namespace corvane
