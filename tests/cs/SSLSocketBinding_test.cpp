#include "Streams/SocketDescriptor.h"
#include "cs/connection/SSLSocketBinding.h"
#include "tests/support/TestCertificates.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using corvane::SSLSocketBinding;

namespace {

// Bytes waiting on fd, without waiting for more.
ssize_t waiting(int fd)
{
    char buffer[256];
    return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
}

// A finished TLS session over one end of a socket pair, the server running on the other end.
class BoundSession {
public:
    explicit BoundSession(TestCertificates& certificates)
        : m_clientContext(SSL_CTX_new(TLS_client_method())), m_serverContext(SSL_CTX_new(TLS_server_method()))
    {
        TestCertificates::Issued const host = certificates.issue("host", "/CN=localhost");
        SSL_CTX_use_certificate_chain_file(m_serverContext, host.chain.c_str());
        SSL_CTX_use_PrivateKey_file(m_serverContext, host.key.c_str(), SSL_FILETYPE_PEM);
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair);
        descriptor->adopt(m_pair[0]);
        client = SSL_new(m_clientContext);
        m_server = SSL_new(m_serverContext);
        SSL_set_fd(m_server, m_pair[1]);
        EXPECT_TRUE(binding.bind(client, *descriptor));
        std::thread server([this] { SSL_accept(m_server); });
        EXPECT_EQ(SSL_connect(client), 1);
        server.join();
        while (waiting(m_pair[1]) > 0) {
        }
    }
    ~BoundSession()
    {
        SSL_free(client);
        SSL_free(m_server);
        SSL_CTX_free(m_clientContext);
        SSL_CTX_free(m_serverContext);
        ::close(m_pair[1]);
    }
    int clientFd() const { return m_pair[0]; }
    int serverFd() const { return m_pair[1]; }

    // The client's end, as the connection's socket holds it.
    std::unique_ptr<SocketDescriptor> descriptor = std::make_unique<SocketDescriptor>();
    SSL* client;
    SSLSocketBinding binding;

private:
    SSL_CTX* m_clientContext;
    SSL_CTX* m_serverContext;
    SSL* m_server;
    int m_pair[2];
};

} // namespace

TEST(SSLSocketBinding, TheCloseAlertGoesOnlyIntoTheBoundSocketWhileItIsOpen)
{
    TestCertificates certificates;
    {
        BoundSession session(certificates);
        session.binding.shutdown(session.client);
        EXPECT_GT(waiting(session.serverFd()), 0) << "the alert reaches the peer";
    }
    {
        BoundSession session(certificates);
        // The connection closes its socket and another file gets the same number.
        int const number = session.clientFd();
        session.descriptor->close();
        int other[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
        if (other[0] != number)
            std::swap(other[0], other[1]);
        ASSERT_EQ(other[0], number);
        session.binding.shutdown(session.client);
        EXPECT_LT(waiting(other[1]), 0) << "nothing was written into the file that took the number";
        ::close(other[0]);
        ::close(other[1]);
    }
    {
        // The socket went before its session.
        BoundSession session(certificates);
        session.descriptor.reset();
        session.binding.shutdown(session.client);
        EXPECT_LE(waiting(session.serverFd()), 0) << "the peer sees the end and no alert";
    }
    SSLSocketBinding unbound;
    SocketDescriptor none;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    EXPECT_FALSE(unbound.bind(ssl, none));
    unbound.shutdown(ssl);
    SSL_free(ssl);
    SSL_CTX_free(context);
}

// The session may go on another thread long after its socket closed, while this thread's next
// file has the number: the alert must not look at that number at all.
TEST(SSLSocketBinding, ASessionEndingAfterItsSocketClosedTouchesNoNumber)
{
    TestCertificates certificates;
    BoundSession session(certificates);
    int const number = session.clientFd();
    session.descriptor->close();
    // The thread that ends the session learns nothing of this thread's later open.
    std::atomic<bool> reopened{false};
    std::thread ending([&] {
        while (!reopened.load(std::memory_order_relaxed))
            std::this_thread::yield();
        session.binding.shutdown(session.client);
    });
    int const other = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(other, number);
    reopened.store(true, std::memory_order_relaxed);
    ending.join();
    ::close(other);
}

// The set-up deadline closes the socket on its own thread while the handshake waits for the
// host: the wait ends, and the number stays the session's until the handshake has returned.
TEST(SSLSocketBinding, ASocketClosedUnderTheHandshakeKeepsItsNumberUntilItReturns)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SocketDescriptor descriptor;
    descriptor.adopt(pair[0]);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSLSocketBinding binding;
    ASSERT_TRUE(binding.bind(ssl, descriptor));
    std::thread deadline([&] {
        // The client's first flight has come: the handshake now waits for the host's.
        char hello[64];
        ::recv(pair[1], hello, sizeof hello, 0);
        descriptor.close();
    });
    EXPECT_NE(binding.handshake(ssl, SSL_connect), 1);
    deadline.join();
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(pair[1]);
}
