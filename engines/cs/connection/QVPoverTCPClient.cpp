/*
 * Brings up a plain TCP connection from the connecting side as a series of steps that can be
 * interrupted. A call that would block leaves the flags of the finished steps in m_steps, and the
 * next initialize goes on from the first unfinished one. Any other failure undoes everything and
 * clears the flags.
 */
#include "cs/connection/QVPoverTCPClient.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/TCPTransportFailure.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace corvane {

namespace {
constexpr TCPTransportFailureCodes ClientFailureCodes{msg::TcpClientExchangeIOFailure, msg::TcpClientUnexpected, false};
} // namespace

QVPoverTCPClient::QVPoverTCPClient(CS_Connection* connection, InputStream* input, OutputStream* output,
                                   Options options, short version)
    : QVPClient(connection, input, output, options, version), m_socketInput(input), m_socketOutput(output)
{
}

QVPoverTCPClient::~QVPoverTCPClient()
{
    releaseImpl();
}

template <class F>
void QVPoverTCPClient::runStep(Step step, F&& body)
{
    if ((m_steps & step) != 0)
        return;
    // The flag is set only after body returns, so a step that throws runs again on the next call:
    // if sendChallenge would block, m_steps is 0x07 and the repeat starts at ChallengeSent.
    body();
    m_steps |= step;
}

void QVPoverTCPClient::initialize(ProtocolNegotiator* negotiator)
{
    try {
        if (keyExchangeRuns(m_options, m_version)) {
            runStep(ExchangeStreamsCreated, [&] { m_exchange.createKeyExchangeStreams(m_inputStream, m_outputStream); });
            runStep(PublicKeySent, [&] { m_exchange.sendPublicKey(); });
            runStep(CipherCreated, [&] { m_exchange.createCipher(); });
            runStep(ChallengeSent, [&] { m_exchange.sendChallenge(); });
            runStep(ResponseValidated, [&] { m_exchange.validateResponse(); });
        }
        // A step of its own, as a second run would wrap the cipher streams in another layer.
        runStep(TransportStreamsSet, [&] { createStreams(); });
        runStep(HandshakeDone, [&] { QVPClient::initialize(negotiator); });
    } catch (...) {
        const CaughtFailure failure = CaughtFailure::current();
        if (failure.isWouldBlock())
            throw;
        recordTCPTransportFailure(failure, RecordError, ClientFailureCodes, CS_ProgramMonitor::getDefaultMonitor());
        m_options = 0;
        releaseImpl();
        throw CS_Exception(msg::TcpClientFailed);
    }
}

void QVPoverTCPClient::createStreams()
{
    if (m_inputStream == nullptr || m_outputStream == nullptr)
        throw CS_Exception(msg::TcpNoStreams);
    if (!TCPCipherStreams::selected(m_options))
        return;
    if (m_exchange.getCipher() == nullptr)
        throw CS_Exception(msg::TcpNoStreams);
    m_cipherStreams.open(m_inputStream, m_outputStream, m_exchange.getCipher());
    m_inputStream = m_cipherStreams.input();
    m_outputStream = m_cipherStreams.output();
}

void QVPoverTCPClient::releaseImpl()
{
    // The handler's pointers return to the socket's streams before the cipher streams they may
    // point at are closed; the exchange, which supplied the cipher, is released after those
    // streams.
    resetHandshake();
    m_inputStream = m_socketInput;
    m_outputStream = m_socketOutput;
    m_cipherStreams.close();
    m_exchange.release();
    m_steps = 0;
}

} // namespace corvane
