/*
 * Answers a client's opening block and produces the handler that carries the connection on.
 * negotiateProtocol() collects the block with receiveBlock(), lets createHandler() match it
 * against the offer, sends the reply and only then starts the handler's own handshake. Failures
 * take different ways out: I/O errors end without a reply, a refused block goes back to the caller
 * as raw bytes, and the rest are answered with an error code. Duplicates share one mutex-guarded
 * record of the last failing peer, which decides how loudly an I/O failure is logged.
 */
#include "cs/connection/QVPServerNegotiator.h"

#include "Streams/IOException.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/QVPNegotiationBlock.h"
#include "cs/connection/QVPoverSSLServer.h"
#include "cs/connection/QVPoverTCPServer.h"
#include "cs/connection/SSLLib.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Logger.h"
#include "jutl/SimpleTimer.h"
#include "jutl/UTL_String.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvane {

namespace {
// What a client that must use TLS is told in place of TLSRequired.
constexpr int TLSRequiredReply = 0x100000;
constexpr auto PollPause = std::chrono::milliseconds(10);
} // namespace

// Comparing and storing happen under one lock, so when two threads fail with the same new peer at
// once, just one of them gets true.
bool QVPServerNegotiator::LastFailedPeer::replace(VL_InetAddress const& peer)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (address == peer)
        return false;
    address = peer;
    return true;
}

QVPServerNegotiator::QVPServerNegotiator(Options options)
    : ProtocolNegotiator(options), m_lastFailedPeer(std::make_shared<LastFailedPeer>())
{
}

// The time-out is copied too, so a duplicate waits as long as the negotiator it was made from.
QVPServerNegotiator::QVPServerNegotiator(QVPServerNegotiator const& other)
    : ProtocolNegotiator(other), m_lastFailedPeer(other.m_lastFailedPeer), m_timeout(other.m_timeout)
{
}

QVPServerNegotiator::~QVPServerNegotiator() = default;

ProtocolNegotiator* QVPServerNegotiator::duplicate() const
{
    return new QVPServerNegotiator(*this);
}

// The name goes to the SSLLib instance and not into this object, so duplicates have nothing to
// copy.
void QVPServerNegotiator::setCertificate(UTL_String const& name)
{
    SSLLib::getInstance()->setCertificate(name);
}

void QVPServerNegotiator::setKey(UTL_String const& name)
{
    SSLLib::getInstance()->setKey(name);
}

CS_RCPtr<ProtocolHandler*> QVPServerNegotiator::negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                                   OutputStream* output, unsigned char* data,
                                                                   unsigned long* length)
{
    if (connection == nullptr)
        throw Exception(L"Null connection.");
    if (input == nullptr)
        throw Exception(L"Null input stream.");
    if (output == nullptr)
        throw Exception(L"Null output stream.");
    if (connection->getSocket() == nullptr)
        throw Exception(L"Null socket.");
    if ((m_options & kTransportMask) == 0)
        throw Exception(L"Invalid transport.");

    // A local peer is offered plain TCP without a cipher, whatever the host's transport is. On a
    // TLS host, a local client that asks for TLS alone therefore fails with PlainTCPRequired.
    Options offer = m_options;
    if (connection->getPeerInetAddress().isLocalHost())
        offer = (m_options & ~(kTransportMask | kCipherMask)) | kPlainTCP;

    // Declared outside the try because the failure path still needs the bytes and their count.
    unsigned char block[QVPNegotiationBlock::Size] = {};
    int received = 0;
    short clientVersion = 0;
    CS_RCPtr<ProtocolHandler*> handler;
    bool failed = false;
    try {
        receiveBlock(input, block, received);
        handler = createHandler(connection, input, output, block, offer, clientVersion);
    } catch (...) {
        const CaughtFailure failure = CaughtFailure::current();
        switch (failure.kind()) {
        case CaughtFailure::ConnectionReset:
        case CaughtFailure::SocketFailure:
        case CaughtFailure::IOFailure:
            // Logged and thrown from inside the catch block, so the reply code below is never
            // reached for a failed stream.
            logIOFailure(connection, failure.message());
            throw Exception(msg::NegotiationPeerFailed, nullptr);
        case CaughtFailure::Recorded:
        case CaughtFailure::Coded:
            failure.record(RecordError, connection->getProgramMonitor());
            break;
        case CaughtFailure::StreamFailure:
        case CaughtFailure::Unexpected:
            connection->getProgramMonitor()->recordSituation(RecordUnexpected, FrameworkModule,
                                                             msg::NegotiationUnexpected, nullptr);
            break;
        }
        failed = true;
    }

    const unsigned int lastError = Exception::getLastError();
    // A refused block gets no reply, since its bytes are handed to the caller instead. After a
    // success the last error is not considered.
    if (!failed || lastError != msg::OptionsRefused) {
        unsigned char reply[QVPNegotiationBlock::Size];
        if (failed) {
            const int code = lastError == msg::TLSRequired ? TLSRequiredReply : static_cast<int>(lastError);
            QVPNegotiationBlock(QVPNegotiationBlock::ErrorVersion, code).encode(reply);
        } else {
            // The lower version wins: a client with version 7 is answered 5, one with version 4 is
            // answered 4.
            QVPNegotiationBlock(std::min(clientVersion, Version), static_cast<int>(handler->getOptions()))
                .encode(reply);
        }
        output->write(reply, 0, QVPNegotiationBlock::Size);
        output->flush();
    }
    if (!failed) {
        // The client must have the agreed options before the handshake begins, hence the flush
        // first. This call is outside the try, so its failures reach the caller directly and no
        // error reply follows the good one.
        handler->initialize(this);
        return handler;
    }
    connection->getProgramMonitor()->recordSituation(TraceDetail, FrameworkModule, msg::NegotiationFailed, nullptr);
    // The caller's buffer must hold a whole block even if fewer bytes came: after a time-out with
    // 3 bytes, 3 are copied and *length becomes 3.
    if (lastError == msg::OptionsRefused && data != nullptr && length != nullptr &&
        *length >= static_cast<unsigned long>(QVPNegotiationBlock::Size)) {
        std::copy(block, block + received, data);
        *length = static_cast<unsigned long>(received);
    }
    throw Exception();
}

// Polls available() instead of blocking in read(), so that a silent client cannot hold the thread
// past the time-out. The count is kept in received as bytes come in, so it is still right for the
// caller when this throws.
void QVPServerNegotiator::receiveBlock(InputStream* input, unsigned char* block, int& received) const
{
    SimpleTimer timer;
    while (received < QVPNegotiationBlock::Size) {
        if (input->available() == 0) {
            std::this_thread::sleep_for(PollPause);
        } else {
            // Asks for no more than the rest of the block; whatever follows it belongs to the
            // handler.
            const int count = input->read(block, received, QVPNegotiationBlock::Size - received);
            if (count < 0)
                throw IOException("EOF");
            received += count;
        }
        // A block completed late is still accepted. With nothing received, the time-out counts as
        // an end of stream; with a partial block it becomes OptionsRefused, which returns the
        // bytes.
        if (received < QVPNegotiationBlock::Size && timer.getElapsedTime() >= m_timeout) {
            Logger::Default::recordError(L"Exceeded QVP negotiation timeout.");
            if (received == 0)
                throw IOException("EOF");
            throw Exception(msg::OptionsRefused, nullptr);
        }
    }
}

CS_RCPtr<ProtocolHandler*> QVPServerNegotiator::createHandler(CS_Connection* connection, InputStream* input,
                                                              OutputStream* output, unsigned char const* block,
                                                              Options offer, short& clientVersion)
{
    // Must come before decoding: read as a version, the marker's first two characters give a large
    // positive number that would pass the check below.
    if (QVPNegotiationBlock::isRefusal(block))
        throw Exception(msg::PeerIncompatible, nullptr);
    const QVPNegotiationBlock request = QVPNegotiationBlock::decode(block);
    clientVersion = request.version();
    // An error block, with version -1, is turned away here as well.
    if (clientVersion < 3)
        throw Exception(msg::PeerIncompatible, nullptr);
    if (clientVersion == 3)
        offer &= ~kKeepAlive;
    const auto client = static_cast<Options>(request.value());
    // The client has to name a transport and may not set a bit outside the accepted ones.
    if ((client & kTransportMask) == 0 || (client & ~AcceptedClientBits) != 0)
        throw Exception(msg::OptionsRefused, nullptr);

    // An option asked for by either side is on for both: an offer with 0x1 and a client with 0x800
    // give compression and buffering. The transport bits are dropped so that the branch taken can
    // set exactly one.
    Options reply = (offer | client) & ~kTransportMask;
    // Tested first, so a host offering both transports still refuses a client that has plain TCP
    // only.
    if (offer & kTLS) {
        if ((client & kTLS) == 0)
            throw Exception(msg::TLSRequired, nullptr);
        return CS_RCPtr<ProtocolHandler*>(
            new QVPoverSSLServer(connection, input, output, reply | kTLS, clientVersion));
    }
    if (offer & kPlainTCP) {
        if ((client & kPlainTCP) == 0)
            throw Exception(msg::PlainTCPRequired, nullptr);
        return CS_RCPtr<ProtocolHandler*>(
            new QVPoverTCPServer(connection, input, output, reply | kPlainTCP, clientVersion));
    }
    throw Exception(msg::NoTransport, nullptr);
}

// Only consecutive repeats are quietened: failures from peers A, A, B, A are logged as error,
// trace, error, error.
void QVPServerNegotiator::logIOFailure(CS_Connection* connection, char const* message)
{
    const UTL_String text(message);
    const UTL_String peer = connection->getPeerAddressString();
    if (m_lastFailedPeer->replace(connection->getPeerInetAddress())) {
        Logger::Default::logError(msg::NegotiationPeerFailed, L"%s%s", text.w_str(), peer.w_str());
    } else {
        connection->discardRecordedMessages();
        Logger::Default::logTrace(msg::NegotiationPeerFailed, L"%s%s", text.w_str(), peer.w_str());
    }
}

} // namespace corvane
