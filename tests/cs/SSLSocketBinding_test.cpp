#include "cs/SSLSocketBinding.h"
#include "tests/support/TestCertificates.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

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
        client = SSL_new(m_clientContext);
        m_server = SSL_new(m_serverContext);
        SSL_set_fd(m_server, m_pair[1]);
        EXPECT_TRUE(binding.bind(client, m_pair[0]));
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

    SSL* client;
    SSLSocketBinding binding;

private:
    SSL_CTX* m_clientContext;
    SSL_CTX* m_serverContext;
    SSL* m_server;
    int m_pair[2];
};

} // namespace

TEST(SSLSocketBinding, TheCloseAlertGoesOnlyIntoTheBoundSocket)
{
    TestCertificates certificates;
    {
        BoundSession session(certificates);
        EXPECT_TRUE(session.binding.isBoundSocket(session.clientFd()));
        session.binding.shutdown(session.client);
        EXPECT_GT(waiting(session.serverFd()), 0) << "the alert reaches the peer";
        ::close(session.clientFd());
    }
    {
        BoundSession session(certificates);
        // The connection closes its socket and another file gets the same number.
        int const number = session.clientFd();
        ::close(number);
        int other[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
        if (other[0] != number)
            std::swap(other[0], other[1]);
        ASSERT_EQ(other[0], number);
        EXPECT_FALSE(session.binding.isBoundSocket(number));
        session.binding.shutdown(session.client);
        EXPECT_LT(waiting(other[1]), 0) << "nothing was written into the file that took the number";
        ::close(other[0]);
        ::close(other[1]);
    }
    SSLSocketBinding unbound;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    EXPECT_FALSE(unbound.bind(ssl, -1));
    EXPECT_FALSE(unbound.isBoundSocket(0));
    SSL_free(ssl);
    SSL_CTX_free(context);
}
