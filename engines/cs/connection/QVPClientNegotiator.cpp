/*
 * Exchanges one 8-byte block each way with the host and turns the reply into a transport handler.
 * The negotiation runs three steps, send, read and create, and skips those whose bit is set in
 * m_completedSteps; the reply gathers in m_reply across calls. A step's failure goes through
 * handleFailure, which returns after dealing with it, except that a would-block leaves at once so
 * that the caller can repeat the call. Once a handler exists, its own initialize takes over.
 */
#include "cs/connection/QVPClientNegotiator.h"

#include "Streams/IOException.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/QVPoverSSLClient.h"
#include "cs/connection/QVPoverTCPClient.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Logger.h"

namespace corvane {

namespace {

// Last errors of the component server that the session turns into its messages.
constexpr int LastErrorRefused = 23;
// Set for socket failures while the block is being sent or after the reply is complete; while the
// reply is awaited the same failure counts as refused.
constexpr int LastErrorNotResponding = 25;
constexpr int LastErrorReset = 26;
constexpr int LastErrorBusy = 30;
} // namespace

QVPClientNegotiator::QVPClientNegotiator(Options options, vlCS_SecurityMsgCourier* courier)
    : ProtocolNegotiator(options), m_courier(courier)
{
}

QVPClientNegotiator::QVPClientNegotiator(QVPClientNegotiator const& other)
    : ProtocolNegotiator(other), m_courier(nullptr)
{
}

QVPClientNegotiator::~QVPClientNegotiator() = default;

ProtocolNegotiator* QVPClientNegotiator::duplicate() const
{
    return new QVPClientNegotiator(*this);
}

CS_RCPtr<ProtocolHandler*> QVPClientNegotiator::getHandler() const
{
    return m_handler;
}

CS_RCPtr<ProtocolHandler*> QVPClientNegotiator::negotiateProtocol(CS_Connection* connection, InputStream* input,
                                                                   OutputStream* output, unsigned char* data,
                                                                   unsigned long* length)
{
    if (connection == nullptr)
        throw Exception(L"Connection is null.");
    if (input == nullptr)
        throw Exception(L"Input stream is null.");
    if (output == nullptr)
        throw Exception(L"Output stream is null.");
    if ((m_options & kTransportMask) == 0)
        throw Exception(L"The transport was not specified.");
    try {
        if ((m_completedSteps & BlockSent) == 0)
            sendBlock(output);
        if ((m_completedSteps & ReplyRead) == 0)
            readReply(input);
        if ((m_completedSteps & HandlerCreated) == 0)
            createHandler(connection, input, output);
    } catch (...) {
        handleFailure();
    }
    // Outside the try, so a failure of the handler's set-up does not pass through handleFailure.
    // When all three steps are done, a repeated call comes straight here and calls initialize
    // again.
    if (m_handler) {
        m_handler->initialize(this);
        return m_handler;
    }
    // The exception was swallowed above, so its code is read back from the last error; only a
    // refusal of the option bits hands out the raw reply.
    if (Exception::getLastError() == msg::OptionsRefused && data != nullptr && length != nullptr &&
        *length >= static_cast<unsigned long>(QVPNegotiationBlock::Size)) {
        std::copy(m_reply, m_reply + QVPNegotiationBlock::Size, data);
        *length = QVPNegotiationBlock::Size;
    }
    throw Exception(L"Failed to negotiate protocol.");
}

void QVPClientNegotiator::sendBlock(OutputStream* output)
{
    unsigned char block[QVPNegotiationBlock::Size];
    QVPNegotiationBlock(Version, static_cast<int>(m_options)).encode(block);
    output->write(block, 0, QVPNegotiationBlock::Size);
    output->flush();
    // Set only after the flush: a socket failure in write or flush is then not taken for the
    // host's refusal in handleFailure.
    m_completedSteps |= BlockSent;
}

void QVPClientNegotiator::readReply(InputStream* input)
{
    // m_replyCount outlives the call, so a reply cut short by a would-block is continued: with 3
    // bytes in, the next read asks for 5 at offset 3.
    while (m_replyCount < QVPNegotiationBlock::Size) {
        const int count = input->read(m_reply, m_replyCount, QVPNegotiationBlock::Size - m_replyCount);
        if (count <= 0)
            throw IOException("End of file");
        m_replyCount += count;
    }
    if (QVPNegotiationBlock::isRefusal(m_reply))
        throw Exception(msg::PeerIncompatible, nullptr);
    m_completedSteps |= ReplyRead;
}

void QVPClientNegotiator::createHandler(CS_Connection* connection, InputStream* input, OutputStream* output)
{
    const QVPNegotiationBlock reply = QVPNegotiationBlock::decode(m_reply);
    const auto value = static_cast<Options>(reply.value());
    // Tested first, because in an error reply the value is an error code and not a set of options.
    if (reply.version() == QVPNegotiationBlock::ErrorVersion)
        throw Exception(value, nullptr);
    if (reply.version() < 4)
        throw Exception(msg::PeerIncompatible, nullptr);
    // A reply of 0x2800 (plain TCP, buffered) passes both tests; 0x2804 is refused because 0x4
    // lies outside 0x33ff3, and 0x800 because it names no transport.
    if ((value & kTransportMask) == 0 || (value & ~AcceptedReplyBits) != 0)
        throw Exception(msg::OptionsRefused, nullptr);
    // Plain TCP wins when the reply has both transport bits, as in 0x3000.
    if (value & kPlainTCP)
        m_handler = new QVPoverTCPClient(connection, input, output, value, reply.version());
    else
        m_handler = new QVPoverSSLClient(connection, input, output, value, reply.version(), m_courier);
    m_completedSteps |= HandlerCreated;
}

void QVPClientNegotiator::handleFailure()
{
    const CaughtFailure failure = CaughtFailure::current();
    if (failure.isWouldBlock())
        throw;
    const bool awaitingReply = (m_completedSteps & BlockSent) != 0 && (m_completedSteps & ReplyRead) == 0;
    switch (failure.kind()) {
    case CaughtFailure::ConnectionReset:
        CS_ComponentServer::setLastError(LastErrorReset);
        Logger::Default::logError(msg::ConnectionReset, nullptr);
        break;
    case CaughtFailure::SocketFailure:
        CS_ComponentServer::setLastError(awaitingReply ? LastErrorRefused : LastErrorNotResponding);
        Logger::Default::recordError(msg::SocketFailure, L"%hs", failure.message());
        break;
    case CaughtFailure::IOFailure:
    case CaughtFailure::StreamFailure:
        if (awaitingReply)
            CS_ComponentServer::setLastError(LastErrorRefused);
        Logger::Default::recordError(msg::StreamFailure, L"%hs", failure.message());
        break;
    case CaughtFailure::Recorded:
    case CaughtFailure::Coded:
        if (failure.code() == msg::HostBusy)
            CS_ComponentServer::setLastError(LastErrorBusy);
        else if (failure.code() == msg::PeerIncompatible)
            CS_ComponentServer::setLastError(LastErrorRefused);
        break;
    case CaughtFailure::Unexpected:
        Logger::Default::recordError(msg::UnexpectedFailure, nullptr);
        break;
    }
}

} // namespace corvane
