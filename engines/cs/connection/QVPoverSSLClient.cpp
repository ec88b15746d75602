/*
 * Puts TLS under the connecting side's protocol: it connects, judges the host's certificate, and
 * swaps the socket streams for encrypted ones before the base class runs its handshake over them.
 * Certificate errors do not stop the TLS handshake; the verify callback collects them in
 * m_verifyErrors, and the verdict, with the user's answer if needed, decides afterwards. The
 * trusted roots reach OpenSSL through a temporary file that lives only around the handshake. On
 * failure the cause is recorded first, then TLS is torn down and the socket streams are put back.
 */
#include "cs/connection/QVPoverSSLClient.h"

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_SetupDeadline.h"
#include "cs/connection/SSLCertificateVerdict.h"
#include "cs/connection/SSLEndpoint.h"
#include "cs/connection/SSLInputStream.h"
#include "cs/connection/SSLLib.h"
#include "cs/connection/SSLOutputStream.h"
#include "cs/connection/vlCS_SecurityMsgCourier.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/LookAlikes.h"
#include "platform/FileHandles.h"
#include "platform/trust/BioHandle.h"
#include "platform/trust/TrustAnchors.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace corvane {

namespace {

// The host name goes out as the server name indication, so that a host serving several names
// can present the right certificate; an address literal is no name and is not sent.
void nameHost(SSL* ssl, UTL_String const& host)
{
    std::string const name = host.c_str();
    // Sized for IPv6, the larger of the two forms that inet_pton() may write here.
    unsigned char address[sizeof(in6_addr)];
    if (name.empty() || inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1)
        return;
    SSL_set_tlsext_host_name(ssl, name.c_str());
}

constexpr unsigned int RecordRefusal = 0x40000002;
constexpr unsigned int RecordNotice = 0x40000004;

// mkostemp() replaces the six X characters, which must stay at the end of the name.
char const* const CAFileName = "VLMC.XXXXXX";

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// The situation type of a failure of the transport, by its code.
unsigned int failureType(unsigned int code)
{
    switch (code) {
    case msg::SslDeclined:
    case msg::SslNoCourier:
    case msg::SslAlertNotShown:
    case msg::SslClientHandshakeFailed:
        return RecordRefusal;
    default:
        return RecordError;
    }
}

// Appends one trusted root in PEM form; false when its bytes are no certificate.
bool appendCertificate(BIO* out, TrustAnchors::Certificate const& der)
{
    // d2i_X509() moves the pointer it is given, so it gets a local copy.
    unsigned char const* next = der.data();
    std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    if (!certificate) {
        // The failed parse leaves entries in OpenSSL's error queue, which must not be taken for
        // errors of a later call.
        ERR_clear_error();
        return false;
    }
    // A failed write throws, unlike an unreadable root, because the file itself can no longer be
    // relied on.
    if (PEM_write_bio_X509(out, certificate.get()) != 1)
        throw CS_Exception(msg::SslCAFileNotCreated);
    return true;
}

} // namespace

QVPoverSSLClient::QVPoverSSLClient(CS_Connection* connection, InputStream* input, OutputStream* output,
                                   Options options, short version, vlCS_SecurityMsgCourier* courier)
    : QVPClient(connection, input, output, options, version), m_courier(courier), m_socketInput(input),
      m_socketOutput(output)
{
}

// The release has to happen here, since m_endpoint and m_tls are already destroyed when the base
// destructor runs.
QVPoverSSLClient::~QVPoverSSLClient()
{
    releaseImpl();
}

void QVPoverSSLClient::initialize(ProtocolNegotiator* negotiator)
{
    try {
        if (m_connection == nullptr)
            throw CS_Exception(msg::MissingObject);
        // Without a host the name is empty, and then no server name is sent.
        UTL_String const host(m_connection->getHost() != nullptr ? m_connection->getHost() : L"");
        startTLS(host);
        // The TLS handshake succeeds even for a certificate with errors, so this test is what
        // keeps such a connection from going on unasked. It must stay ahead of
        // QVPClient::initialize(), which starts the protocol itself.
        if (!isCertificateValid(host, m_courier))
            askUserAboutCertificate();
        // The notice is a courtesy: if it cannot be given, that is reported and the connection
        // continues.
        if ((m_options & ProtocolNegotiator::kTellSecure) != 0 && m_courier != nullptr && !tellUserConnectionIsSecure(host))
            CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(RecordNotice, FrameworkModule,
                                                                       msg::SslSecureNoticeNotGiven, nullptr);
        // The streams are replaced before the base class starts, so that its handshake already
        // runs encrypted.
        m_endpoint = std::make_unique<SSLEndpoint>(m_connection, m_tls.ssl());
        m_inputStream = m_endpoint->getInputStream();
        m_outputStream = m_endpoint->getOutputStream();
        QVPClient::initialize(negotiator);
    } catch (...) {
        removeCAFile();
        // Has to run inside this catch block and before releaseTLS(), while the failure is still
        // the current exception.
        CS_RCPtr<CS_ProgramMonitor*> const monitor = recordFailure();
        monitor->recordSituation(TraceDetail, FrameworkModule, msg::SslClientFailed, nullptr);
        releaseTLS();
        throwRecorded(monitor);
    }
}

// Rethrows the current exception to find its type, so it may be called only from a catch block;
// with no exception in flight the bare throw would end the process. It returns the monitor holding
// the record, which the caller adds to and throws from.
CS_RCPtr<CS_ProgramMonitor*> QVPoverSSLClient::recordFailure() const
{
    CS_RCPtr<CS_ProgramMonitor*> const monitor = CS_ProgramMonitor::getDefaultMonitor();
    try {
        throw;
    } catch (CS_Exception const& e) {
        unsigned int const code = e.getMessageCode();
        unsigned int const type = failureType(code);
        CS_RCPtr<CS_ProgramMonitor*> holder = e.record(static_cast<int>(type), FrameworkModule, monitor);
        // When the alert could not be shown, the courier's own two codes are added as arguments,
        // in this order, to the record just made.
        if (code == msg::SslAlertNotShown && m_courier != nullptr) {
            int diagnostic = 0;
            unsigned int detail = 0;
            m_courier->getDX_Codes(diagnostic, detail);
            holder->recordArgument(type, FrameworkModule, diagnostic);
            holder->recordArgument(type, FrameworkModule, detail);
        }
        return holder;
    } catch (...) {
        monitor->recordSituation(RecordError, FrameworkModule, msg::SslClientUnexpected, nullptr);
        return monitor;
    }
}

void QVPoverSSLClient::startTLS(UTL_String const& host)
{
    // Errors of an earlier attempt would otherwise count against this certificate.
    m_verifyErrors.clear();
    if (!m_tls.makeContext(TLS_client_method()))
        throw CS_Exception(msg::SslClientNoContext);
    if (!m_tls.makeSSL())
        throw CS_Exception(msg::SslClientNoSSL);
    if (!m_tls.bind(m_connection))
        throw CS_Exception(msg::SslClientNoDescriptor);
    SSL* const ssl = m_tls.ssl();
    SSL_CTX_set_cipher_list(m_tls.context(), "ALL");
    SSL_set_connect_state(ssl);
    nameHost(ssl, host);
    // Only the address is stored, so m_verifyErrors must stay in place for as long as this SSL
    // object can call verifyCallback().
    SSL_set_ex_data(ssl, SSLLib::getInstance()->getExDataIndex(), &m_verifyErrors);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, &verifyCallback);
    // Written just before it is loaded, so the handshake uses the roots trusted at this moment.
    refreshCAFile();
    // An empty file trusts nothing; the chain's errors then tell.
    SSL_CTX_load_verify_locations(m_tls.context(), m_caFilePath.c_str(), nullptr);
    // SSL_get_error() also looks at the error queue, so old entries, such as those of a failed
    // load, must go before the handshake.
    ERR_clear_error();
    int const result = m_tls.handshake(SSL_connect);
    // The roots are in the context's memory by now, and removing the file before looking at the
    // result covers success and failure alike.
    removeCAFile();
    if (result != 1) {
        // Must be asked before the queue is cleared, as it draws on it.
        int const error = SSL_get_error(ssl, result);
        ERR_clear_error();
        throw CS_Exception(msg::SslClientHandshakeFailed, error, nullptr);
    }
}

// Returning 1 lets the handshake continue past an error that has been noted, and returning 0 ends
// it. OpenSSL can call this several times for one chain, so a certificate with two problems leaves
// two entries. Being static, it finds the vector through the SSL object's extra data.
int QVPoverSSLClient::verifyCallback(int preverified, X509_STORE_CTX* store)
{
    if (preverified != 0)
        return preverified;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SSLLib* library = SSLLib::find();
    auto* errors = ssl != nullptr && library != nullptr
                       ? static_cast<std::vector<int>*>(SSL_get_ex_data(ssl, library->getExDataIndex()))
                       : nullptr;
    // An error that cannot be noted must stop the handshake, or the later verdict would not know
    // of it.
    if (errors == nullptr)
        return 0;
    // An exception must not travel through OpenSSL's C frames.
    try {
        errors->push_back(X509_STORE_CTX_get_error(store));
        return 1;
    } catch (std::bad_alloc const&) {
        return 0;
    }
}

void QVPoverSSLClient::refreshCAFile()
{
    CS_RCPtr<CS_ProgramMonitor*> const monitor = CS_ProgramMonitor::getDefaultMonitor();
    try {
        // The path member holds one name only, so an earlier file is deleted before its name is
        // overwritten.
        removeCAFile();
        char directory[512];
        if (GetTempPath(sizeof directory, directory) == 0)
            throw CS_Exception(msg::SslCAFileNotCreated);
        // Joined without a separator, so the directory text has to end in one.
        std::string name = std::string(directory) + CAFileName;
        // mkostemp creates the file exclusively, readable and writable by the user alone.
        int const fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw CS_Exception(msg::SslCAFileNotCreated);
        // Stored as soon as the file exists, so that the clean-up in initialize() finds it if a
        // later step here throws.
        m_caFilePath = UTL_String(name.c_str());
        // With BIO_CLOSE the descriptor belongs to the BIO once that exists; if it cannot be made,
        // the descriptor is still ours to close.
        UniqueBio out(BIO_new_fd(fd, BIO_CLOSE));
        if (!out) {
            ::close(fd);
            throw CS_Exception(msg::SslCAFileNotCreated);
        }
        std::vector<TrustAnchors::Certificate> anchors;
        TrustAnchors::copyAnchorCertificates(anchors);
        for (TrustAnchors::Certificate const& anchor : anchors) {
            // One unreadable root costs a warning, and the others are still written.
            if (!appendCertificate(out.get(), anchor))
                monitor->respondToSituation(RecordWarning, FrameworkModule, msg::SslCAUnreadable, nullptr);
        }
        if (BIO_flush(out.get()) != 1)
            throw CS_Exception(msg::SslCAFileNotCreated);
    } catch (CS_Exception const& e) {
        CS_RCPtr<CS_ProgramMonitor*> holder = e.record(RecordError, FrameworkModule, monitor);
        holder->recordSituation(TraceDetail, FrameworkModule, msg::SslCAFileFailed, nullptr);
        throwRecorded(holder);
    } catch (...) {
        monitor->recordSituation(RecordUnexpected, FrameworkModule, msg::SslCAFileUnexpected, nullptr);
        monitor->recordSituation(TraceDetail, FrameworkModule, msg::SslCAFileFailed, nullptr);
        throwRecorded(monitor);
    }
}

// Can be called repeatedly: an empty path means there is nothing to delete, and resetting it keeps
// a later call from unlinking the same name again.
void QVPoverSSLClient::removeCAFile()
{
    if (m_caFilePath.length() == 0)
        return;
    ::unlink(m_caFilePath.c_str());
    m_caFilePath.reset();
}

bool QVPoverSSLClient::isCertificateValid(UTL_String const& host, vlCS_SecurityMsgCourier* courier)
{
    SSL* const ssl = m_tls.ssl();
    // SSL_get1_peer_certificate() returns a counted reference that has to be freed, or null, which
    // is passed on to the verdict.
    std::unique_ptr<X509, X509Free> certificate(ssl != nullptr ? SSL_get1_peer_certificate(ssl) : nullptr);
    SSLCertificateVerdict const verdict(host, certificate.get(), m_verifyErrors);
    // The three results are handed over even for a valid certificate, so they are in place before
    // the user is asked anything.
    if (courier != nullptr) {
        courier->setStatusOfCertificateDate(verdict.isDateValid());
        courier->setStatusOfCertificateIssuer(verdict.isIssuerValid());
        courier->setStatusOfCertificateName(verdict.isNameValid());
    }
    return verdict.isValid();
}

void QVPoverSSLClient::askUserAboutCertificate()
{
    // With nobody to ask, an invalid certificate ends the connection.
    if (m_courier == nullptr)
        throw CS_Exception(msg::SslNoCourier);
    std::unique_ptr<X509, X509Free> certificate(SSL_get1_peer_certificate(m_tls.ssl()));
    if (!certificate)
        throw CS_Exception(msg::SslNoCertificate);
    // A file from tmpfile() vanishes when it is closed, so no path needs clean-up.
    UniqueFile printed(std::tmpfile());
    if (!printed)
        throw CS_Exception(msg::SslAlertNotShown);
    X509_print_fp(printed.get(), certificate.get());
    // Printing left the position at the end, and the courier is to read from the start.
    std::rewind(printed.get());
    certificate.reset();

    FILE* file = printed.get();
    m_courier->setCertificateSource(file, true);
    vlCS_SecurityMsgCourier::UserResponse answer;
    {
        // The inner scope limits the pause of the setup deadline to the time the user takes to
        // answer.
        CS_SetupDeadline::Pause const userTime(m_connection->getSetupDeadline());
        answer = m_courier->notifyUserCertificateIsInsecure();
    }
    // The courier forgets the file before it is closed.
    FILE* none = nullptr;
    m_courier->setCertificateSource(none, true);
    printed.reset();
    if (answer == vlCS_SecurityMsgCourier::ResponseNone)
        throw CS_Exception(msg::SslAlertNotShown);
    // Anything but an explicit acceptance counts as a refusal.
    if (answer != vlCS_SecurityMsgCourier::ResponseAccept)
        throw CS_Exception(msg::SslDeclined);
}

// The caller must have checked that m_courier is set; false means the notice was not given.
bool QVPoverSSLClient::tellUserConnectionIsSecure(UTL_String const& host)
{
    CS_SetupDeadline::Pause const userTime(m_connection->getSetupDeadline());
    return m_courier->notifyUserConnectionIsSecure(host, nullptr);
}

// The order matters: the handshake state goes first, then the stream pointers leave the endpoint
// before it is deleted, and the endpoint goes before the SSL object it was built on. The error
// vector is cleared last, since that SSL object holds its address.
void QVPoverSSLClient::releaseTLS()
{
    resetHandshake();
    m_inputStream = m_socketInput;
    m_outputStream = m_socketOutput;
    m_endpoint.reset();
    m_tls.release();
    m_verifyErrors.clear();
}

void QVPoverSSLClient::releaseImpl()
{
    removeCAFile();
    releaseTLS();
}

} // namespace corvane
