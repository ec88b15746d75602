/*
 * Runs the host's side of a connection over TLS. initialize does the TLS handshake in startTLS,
 * puts an SSLEndpoint over the resulting SSL object, points the handler's streams at the
 * endpoint's and lets the base class do its own handshake through them. A failure on the way is
 * recorded under a type chosen by its code, the TLS objects are released, the socket's streams are
 * put back and the recorded failure is thrown. The endpoint borrows the SSL object from m_tls, so
 * it must go before m_tls is released.
 */
#include "cs/connection/QVPoverSSLServer.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/SSLEndpoint.h"
#include "cs/connection/SSLInputStream.h"
#include "cs/connection/SSLLib.h"
#include "cs/connection/SSLOutputStream.h"
#include "cs/runtime/CS_MessageCodes.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace corvane {

namespace {

constexpr unsigned int RecordRefusal = 0x40000002;
constexpr unsigned int RecordSettings = 0xc;

struct CipherChoice {
    ProtocolNegotiator::Options bit;
    char const* list;
    int refused;
};

// The order is the precedence, since cipherList stops at the first bit that is set: options with
// both kCipher40 and kCipher80 get DES-CBC3-SHA and, if that list is refused, SslCipher40Refused.
CipherChoice const CipherChoices[] = {
    {ProtocolNegotiator::kCipherDES, "DES-CBC-SHA", msg::SslCipherDESRefused},
    {ProtocolNegotiator::kCipher40, "DES-CBC3-SHA", msg::SslCipher40Refused},
    {ProtocolNegotiator::kCipher20, "RC4+MEDIUM:@STRENGTH", msg::SslCipher20Refused},
    {ProtocolNegotiator::kCipher80, "AES+HIGH:@STRENGTH", msg::SslCipher80Refused},
};

// The second test is a numeric range over the message codes, so a code placed between
// SslCipherDESRefused and SslChainRefused is recorded as a refusal too.
unsigned int failureType(unsigned int code)
{
    if (code == msg::SslNoCourier || (code >= msg::SslCipherDESRefused && code <= msg::SslChainRefused) ||
        code == msg::SslKeyMismatch || code == msg::SslKeyRefused)
        return RecordRefusal;
    return RecordError;
}

} // namespace

QVPoverSSLServer::QVPoverSSLServer(CS_Connection* connection, InputStream* input, OutputStream* output,
                                   Options options, short version)
    : QVPServer(connection, input, output, options, version), m_socketInput(input), m_socketOutput(output)
{
}

QVPoverSSLServer::~QVPoverSSLServer()
{
    releaseTLS();
}

char const* QVPoverSSLServer::cipherList(Options options, int* refusedCode)
{
    for (CipherChoice const& choice : CipherChoices) {
        if ((options & choice.bit) != 0) {
            if (refusedCode != nullptr)
                *refusedCode = choice.refused;
            return choice.list;
        }
    }
    return nullptr;
}

void QVPoverSSLServer::initialize(ProtocolNegotiator* negotiator)
{
    try {
        startTLS();
        m_endpoint = std::make_unique<SSLEndpoint>(m_connection, m_tls.ssl());
        m_inputStream = m_endpoint->getInputStream();
        m_outputStream = m_endpoint->getOutputStream();
        QVPServer::initialize(negotiator);
    } catch (...) {
        // Must run while the exception is still being handled, because recordFailure rethrows it
        // to learn its type; the release waits until the failure is recorded.
        CS_RCPtr<CS_ProgramMonitor*> const monitor = recordFailure();
        monitor->recordSituation(TraceDetail, FrameworkModule, msg::SslServerFailed, nullptr);
        releaseTLS();
        throwRecorded(monitor);
    }
}

void QVPoverSSLServer::startTLS()
{
    SSLLib* library = SSLLib::getInstance();
    if (m_connection == nullptr)
        throw CS_Exception(msg::MissingObject);
    if (!m_tls.makeContext(TLS_server_method()))
        throw CS_Exception(msg::SslServerNoContext);
    // Stays InvalidCipher unless a cipher bit is found, as cipherList writes the code only on a
    // match.
    int refused = msg::InvalidCipher;
    char const* list = cipherList(m_options, &refused);
    if (list == nullptr) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        monitor->recordSituation(RecordSettings, FrameworkModule, L"Invalid encryption settings: %08x", m_options);
        monitor->respondToSituation(true);
        throw CS_Exception(msg::InvalidCipher);
    }
    if (SSL_CTX_set_cipher_list(m_tls.context(), list) != 1)
        throw CS_Exception(refused);
    // The cipher list, chain and key all go into the context before makeSSL, since an SSL object
    // takes its settings from the context when it is created.
    if (SSL_CTX_use_certificate_chain_file(m_tls.context(), library->getCertificate().c_str()) != 1)
        throw CS_Exception(msg::SslChainRefused);
    if (SSL_CTX_use_PrivateKey_file(m_tls.context(), library->getKey().c_str(), SSL_FILETYPE_PEM) != 1)
        throw CS_Exception(msg::SslKeyRefused);
    if (SSL_CTX_check_private_key(m_tls.context()) != 1)
        throw CS_Exception(msg::SslKeyMismatch);
    ERR_clear_error();
    if (!m_tls.makeSSL())
        throw CS_Exception(msg::SslServerNoSSL);
    if (!m_tls.bind(m_connection))
        throw CS_Exception(msg::SslServerNoDescriptor);
    int const result = m_tls.handshake(SSL_accept);
    if (result != 1) {
        // Asked before the queue is cleared, since SSL_get_error looks at the thread's error queue
        // as well as at result.
        int const error = SSL_get_error(m_tls.ssl(), result);
        ERR_clear_error();
        throw CS_Exception(msg::SslServerHandshakeFailed, error, nullptr);
    }
}

CS_RCPtr<CS_ProgramMonitor*> QVPoverSSLServer::recordFailure() const
{
    CS_RCPtr<CS_ProgramMonitor*> const monitor = CS_ProgramMonitor::getDefaultMonitor();
    ERR_clear_error();
    try {
        throw;
    } catch (CS_Exception const& e) {
        unsigned int const code = e.getMessageCode();
        unsigned int const type = failureType(code);
        CS_RCPtr<CS_ProgramMonitor*> holder = e.record(static_cast<int>(type), FrameworkModule, monitor);
        if (code == msg::SslChainRefused || code == msg::SslKeyMismatch || code == msg::SslKeyRefused) {
            UTL_String name;
            if (SSLLib* library = SSLLib::find(); library != nullptr)
                name = code == msg::SslChainRefused ? library->getCertificate() : library->getKey();
            holder->recordArgument(type, FrameworkModule, name.length() != 0 ? name.w_str() : L"null");
        }
        return holder;
    } catch (...) {
        monitor->recordSituation(RecordError, FrameworkModule, msg::SslServerUnexpected, nullptr);
        return monitor;
    }
}

void QVPoverSSLServer::releaseTLS()
{
    // The stack over the TLS streams goes first, then the handler's pointers return to the
    // socket's streams before the endpoint that owns the TLS streams is destroyed, and the SSL
    // object the endpoint uses goes last.
    releaseStreamStack();
    m_inputStream = m_socketInput;
    m_outputStream = m_socketOutput;
    m_endpoint.reset();
    m_tls.release();
}

} // namespace corvane
