#include "cs/connection/SSLEndpoint.h"

#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/Socket.h"
#include "Streams/SocketImpl.h"
#include "Streams/SocketWait.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/SSLInputStream.h"
#include "cs/connection/SSLObjects.h"
#include "cs/connection/SSLOutputStream.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "platform/process/PipeSignalBlock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <new>
#include <string>

namespace corvane {

namespace {

// Kept rather than the descriptor itself: the session may outlive the socket, and a use through
// the link then finds no descriptor instead of a destroyed one.
SocketDescriptor::Link linkOf(CS_Connection const* connection)
{
    SocketDescriptor* const descriptor = socketDescriptorOf(connection);
    return descriptor != nullptr ? descriptor->link() : SocketDescriptor::Link();
}

// A write that waits for the peer's handshake bytes looks again this often, since the reading
// thread may take those bytes in the meantime.
constexpr int HandshakeRetryMs = 50;

// The texts of one direction's failures, by SSL_get_error.
struct FailureTexts {
    char const* ssl;
    char const* syscall;
    char const* shutdown;
    char const* zeroReturn;
    char const* other;
};

FailureTexts const ReadTexts{"SSL read failed (Error: SSL_ERROR_SSL)", "SSL read failed (Error: SSL_ERROR_SYSCALL)",
                             "SSL received shutdown", "SSL read failed (Error: SSL_ERROR_ZERO_RETURN)",
                             "SSL read failed (Error: %d)"};

FailureTexts const WriteTexts{"SSL write failed (Error: SSL_ERROR_SSL)", "SSL write failed (Error: SSL_ERROR_SYSCALL)",
                              "SSL write received shutdown", "SSL write failed (Error: SSL_ERROR_ZERO_RETURN)",
                              "SSL write failed (Error: %d)"};

[[noreturn]] void raiseFailure(int error, int result, FailureTexts const& texts)
{
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_SSL:
        throw IOException(texts.ssl);
    case SSL_ERROR_SYSCALL:
        throw IOException(texts.syscall);
    case SSL_ERROR_ZERO_RETURN:
        throw IOException(result == 0 ? texts.shutdown : texts.zeroReturn);
    default: {
        std::string text = texts.other;
        text.replace(text.find("%d"), 2, std::to_string(error));
        throw IOException(text.c_str());
    }
    }
}

bool wantsIO(int error)
{
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
}

// Waits until fd is ready for what the session wants (or reports an error or hang-up); ms 0
// waits as long as it takes. False only when ms ran out.
bool waitFor(int fd, int error, int ms)
{
    if (error == SSL_ERROR_WANT_READ && ms > 0)
        return waitReadable(fd, ms) != 0;
    short const events = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
    for (;;) {
        pollfd entry{fd, events, 0};
        int const result = ::poll(&entry, 1, ms > 0 ? ms : -1);
        if (result >= 0 || errno != EINTR)
            return result != 0;
    }
}

} // namespace

SSLEndpoint::SSLEndpoint(CS_Connection* connection, SSL* ssl)
    : m_connection(connection), m_ssl(ssl), m_descriptor(linkOf(connection)),
      m_inputStream(new (std::nothrow) SSLInputStream(this)), m_outputStream(new (std::nothrow) SSLOutputStream(this))
{
    if (!m_inputStream || !m_outputStream)
        throw CS_Exception(msg::OutOfMemory);
    // From here on only the session uses the descriptor; it waits for the peer without
    // holding the session, so that reading and writing threads never block each other.
    if (int const fd = SSL_get_fd(m_ssl); fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

SSLEndpoint::~SSLEndpoint()
{
    release();
}

void SSLEndpoint::release()
{
    std::lock_guard<std::mutex> hold(m_sslLock);
    m_connection = nullptr;
    m_ssl = nullptr;
    m_inputStream.reset();
    m_outputStream.reset();
}

void SSLEndpoint::raiseClosed(char const* text)
{
    ERR_clear_error();
    throw IOException(text);
}

Socket* SSLEndpoint::socket() const
{
    return m_connection != nullptr ? m_connection->getSocket() : nullptr;
}

int SSLEndpoint::available()
{
    if (m_connection == nullptr)
        throw IOException("Null connection in SSL_Transport::available ");
    Socket* s = socket();
    if (s == nullptr)
        throw IOException("Null socket in SSL_Transport::available ");
    SocketImpl* impl = s->getImpl();
    if (impl == nullptr)
        throw IOException("Null socketImpl in SSL_Transport::available ");
    int const waiting = impl->available();
    std::lock_guard<std::mutex> hold(m_sslLock);
    return waiting + SSL_pending(m_ssl);
}

int SSLEndpoint::read(unsigned char* b, int off, int n)
{
    if (off < 0 || n < 0)
        throw ArrayIndexOutOfBoundsException("SSL read");
    if (n == 0)
        return 0;
    Socket* s = socket();
    int const timeout = s != nullptr ? s->getSoTimeout() : 0;
    for (;;) {
        SocketDescriptor::Use const use(m_descriptor);
        if (!use)
            raiseClosed(ReadTexts.syscall);
        int error = 0;
        {
            std::lock_guard<std::mutex> hold(m_sslLock);
            ERR_clear_error();
            // A read may answer the peer (an alert, a key update) and so write as well.
            PipeSignalBlock const peerMayBeGone;
            int const result = SSL_read(m_ssl, b + off, n);
            if (result > 0)
                return result;
            error = SSL_get_error(m_ssl, result);
            if (!wantsIO(error))
                raiseFailure(error, result, ReadTexts);
        }
        if (!waitFor(use.fd(), error, error == SSL_ERROR_WANT_READ ? timeout : 0))
            throw InterruptedIOException("Read timed out");
    }
}

void SSLEndpoint::write(unsigned char const* b, int off, int n)
{
    if (Socket* s = socket(); s != nullptr) {
        if (s->getSoTimeout() > 0)
            throw IOException("SSL write failed - timeout not supported");
        if (SocketImpl* impl = s->getImpl(); impl != nullptr && impl->getOption(SocketOptions::FLAG_OPTION) == 1)
            throw IOException("Overlapped output is not supported on SSL connections.");
    }
    if (off < 0 || n < 0)
        throw ArrayIndexOutOfBoundsException("SSL write");
    if (n == 0)
        return;
    for (;;) {
        SocketDescriptor::Use const use(m_descriptor);
        if (!use)
            raiseClosed(WriteTexts.syscall);
        int error = 0;
        {
            std::lock_guard<std::mutex> hold(m_sslLock);
            ERR_clear_error();
            PipeSignalBlock const peerMayBeGone;
            int const result = SSL_write(m_ssl, b + off, n);
            if (result > 0)
                return;
            error = SSL_get_error(m_ssl, result);
            if (!wantsIO(error))
                raiseFailure(error, result, WriteTexts);
        }
        waitFor(use.fd(), error, error == SSL_ERROR_WANT_READ ? HandshakeRetryMs : 0);
    }
}

} // namespace corvane
