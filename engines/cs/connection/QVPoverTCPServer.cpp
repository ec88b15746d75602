/*
 * Brings up a plain TCP connection on the accepting side in one pass: the key exchange if it runs,
 * the cipher streams if they are selected, then the base class handshake over the streams the
 * handler holds by then. Unlike the client it keeps no steps, so a call that would block is
 * handled like any other failure and ends in a full release.
 */
#include "cs/connection/QVPoverTCPServer.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/TCPTransportFailure.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace corvane {

namespace {
constexpr unsigned int PeerErrorFlags = 0x40000002;
constexpr TCPTransportFailureCodes ServerFailureCodes{msg::TcpServerExchangeIOFailure, msg::TcpServerUnexpected, true};

// The peer's own mistakes are recorded as plain errors, the rest with the usual flags.
unsigned int recordFlags(unsigned int code)
{
    return code == msg::KeyWrongConfirmation || code == msg::KeyBadExponentLength || code == msg::KeyBadModulusLength
        ? PeerErrorFlags
        : RecordError;
}
} // namespace

QVPoverTCPServer::QVPoverTCPServer(CS_Connection* connection, InputStream* input, OutputStream* output,
                                   Options options, short version)
    : QVPServer(connection, input, output, options, version), m_socketInput(input), m_socketOutput(output)
{
}

QVPoverTCPServer::~QVPoverTCPServer()
{
    releaseImpl();
}

void QVPoverTCPServer::initialize(ProtocolNegotiator* negotiator)
{
    try {
        if (m_inputStream == nullptr || m_outputStream == nullptr)
            throw CS_Exception(msg::TcpServerNoStreams);
        if (keyExchangeRuns(m_options, m_version))
            m_exchange.run(m_inputStream, m_outputStream);
        if (TCPCipherStreams::selected(m_options)) {
            // The cipher comes from the exchange; when the options select enciphered streams but
            // none was supplied, the connection fails here rather than going on in the clear.
            if (m_exchange.getCipher() == nullptr)
                throw CS_Exception(msg::TcpServerNoStreams);
            m_cipherStreams.open(m_inputStream, m_outputStream, m_exchange.getCipher());
            m_inputStream = m_cipherStreams.input();
            m_outputStream = m_cipherStreams.output();
        }
        QVPServer::initialize(negotiator);
    } catch (...) {
        const CaughtFailure failure = CaughtFailure::current();
        CS_RCPtr<CS_ProgramMonitor*> monitor = programMonitor();
        // The monitor that comes back replaces the one passed in, because it is the one thrown
        // below.
        monitor = recordTCPTransportFailure(failure, recordFlags(failure.code()), ServerFailureCodes, monitor);
        m_options = 0;
        releaseImpl();
        throwRecorded(monitor);
    }
}

void QVPoverTCPServer::releaseImpl()
{
    // The cipher streams must be closed before the exchange is released, since they were opened
    // with its cipher.
    releaseStreamStack();
    m_inputStream = m_socketInput;
    m_outputStream = m_socketOutput;
    m_cipherStreams.close();
    m_exchange.release();
}

} // namespace corvane
