/*
 * Plays the host: accepts a real client on a local port, runs the server transport on the accepted
 * socket and compares its error code with what the client reports. The paths of the certificate
 * chain and the key are set on the shared SSLLib instance, so the fixture sets them before each
 * test and empties them after it. A client is started before acceptAndInitialize, which waits for
 * its connection. Clients that get through TLS leave before the host's handshake is complete, so a
 * nonzero code is normal there and success is read from the client's own output.
 */
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPoverSSLServer.h"
#include "cs/connection/SSLLib.h"
#include "tests/cs/support/TlsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using corvane::QVPoverSSLServer;
using corvane::SSLLib;

namespace {

// This is 0x1a00 with 0x80 added, the bit for which cipherList gives the AES list; 0x1a00 alone
// gives no list at all.
constexpr unsigned int HostOptions = 0x1a80; // TLS with the AES cipher choice, buffering, socket

class QVPoverSSLServerTest : public ::testing::Test {
protected:
    void SetUp() override { useHostFiles(m_host.chain, m_host.key); }
    // The transport goes before the connection it was built on. Emptying the paths keeps the next
    // user of the shared instance from working with this test's files.
    void TearDown() override
    {
        m_transport.reset();
        destroyConnection(m_connection);
        useHostFiles("", "");
    }
    static void useHostFiles(std::string const& chain, std::string const& key)
    {
        SSLLib::getInstance()->setCertificate(UTL_String(chain.c_str()));
        SSLLib::getInstance()->setKey(UTL_String(key.c_str()));
    }

    // Accepts the next client on the listener and runs the host transport on it; the thread's
    // last error afterwards, 0 when initialize succeeded.
    unsigned int acceptAndInitialize(unsigned int options = HostOptions)
    {
        // Waits for a client. The listener exists from the start of the test, so a client that
        // connects earlier is queued until this call.
        m_connection = acceptedConnection(m_listener);
        Socket* socket = m_connection->getSocket();
        m_transport = CS_RCPtr<QVPoverSSLServer*>(
            new QVPoverSSLServer(m_connection.get(), socket->getInputStream(), socket->getOutputStream(), options, 5));
        CS_ProgramMonitor::getDefaultMonitor()->setLastError(0);
        try {
            m_transport->initialize(nullptr);
        } catch (CS_Exception const&) {
            unsigned int const code = CS_ProgramMonitor::getDefaultMonitor()->getLastError();
            // Never 0 here, so an exception without a last error still counts as a failure.
            return code != 0 ? code : 1;
        }
        return 0;
    }
    // Checks the host against the test root and the name localhost, then reads 8 bytes, the length
    // of the cookie. Further arguments are added at the end.
    std::unique_ptr<TlsPeer> pythonClient(std::vector<std::string> const& more = {})
    {
        std::vector<std::string> args = {"client", "--port", std::to_string(m_listener.getLocalPort()), "--ca",
                                         m_certificates.rootBundle(), "--hostname", "localhost", "--then", "read:8"};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<TlsPeer>(args);
    }

    ServerScope m_server;
    TestCertificates m_certificates;
    // Calls issue on m_certificates, so it must be declared after it. The clients verify the name
    // localhost, which the certificate therefore carries.
    TestCertificates::Issued m_host = m_certificates.issue("host", "/CN=localhost", 30, "DNS:localhost,IP:127.0.0.1");
    ServerSocket m_listener{0, VL_InetAddress("127.0.0.1")};
    CS_RCPtr<CS_Connection*> m_connection;
    CS_RCPtr<QVPoverSSLServer*> m_transport;
};

} // namespace

// Options with two cipher bits pin down the order of the search, which does not follow the size of
// the bits. 0x1060 holds 0x20 and 0x40 and gives the triple DES list, while 0x10a0 holds 0x20 and
// 0x80 and gives RC4: 0x40 is tried before 0x20, and 0x20 before 0x80.
TEST(QVPoverSSLServerCiphers, TheFirstCipherBitFoundChoosesTheList)
{
    struct Case {
        unsigned int options;
        char const* list;
        int refused;
    } const cases[] = {
        {0x1090, "DES-CBC-SHA", 11155},          {0x1030, "DES-CBC-SHA", 11155},
        {0x1060, "DES-CBC3-SHA", 11156},         {0x10a0, "RC4+MEDIUM:@STRENGTH", 11157},
        {0x1080, "AES+HIGH:@STRENGTH", 11158},   {0x1a00, nullptr, 0},
    };
    for (Case const& c : cases) {
        // Receives the error code that belongs to the list, for use when OpenSSL refuses it; the
        // settings test gets 11155 in this way.
        int refused = 0;
        char const* list = QVPoverSSLServer::cipherList(c.options, &refused);
        if (c.list == nullptr) {
            EXPECT_EQ(list, nullptr) << std::hex << c.options;
            continue;
        }
        ASSERT_NE(list, nullptr) << std::hex << c.options;
        EXPECT_STREQ(list, c.list);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(QVPoverSSLServerTest, APythonClientVerifiesTheHostAndReadsItsFirstMessage)
{
    auto client = pythonClient();
    // The client leaves after the cookie, so the host's handshake ends there.
    EXPECT_NE(acceptAndInitialize(), 0u);
    std::string const handshake = client->next("handshake");
    // The prefix admits the AES suites of TLS 1.3 but not the ChaCha20 one.
    EXPECT_EQ(handshake.rfind("TLSv1.3 TLS_AES_", 0), 0u) << handshake;
    // The client reports bytes as hex, two digits each, so 8 bytes make 16 characters.
    EXPECT_EQ(client->next("received").size(), 16u) << "the 8-byte cookie came over TLS";
}

// The clients stop at TLS 1.2 because OpenSSL sets the suites of TLS 1.3 apart from this list.
// Both offers use ECDHE and ECDSA and differ in the cipher: AES is in the host's list, ChaCha20 is
// not, and the handshake ends in 11159.
TEST_F(QVPoverSSLServerTest, TheChosenListLimitsTheCiphersOfTLS12)
{
    struct Case {
        char const* ciphers;
        bool agreed;
    } const cases[] = {{"ECDHE-ECDSA-AES128-GCM-SHA256", true}, {"ECDHE-ECDSA-CHACHA20-POLY1305", false}};
    for (Case const& c : cases) {
        auto client = pythonClient({"--max-version", "1.2", "--ciphers", c.ciphers});
        unsigned int const code = acceptAndInitialize();
        // The code is not checked when a cipher is agreed, since initialize fails then too, once
        // the client has left after the cookie.
        if (c.agreed) {
            EXPECT_EQ(client->next("handshake"), std::string("TLSv1.2 ") + c.ciphers);
        } else {
            EXPECT_EQ(code, 11159u) << c.ciphers;
            EXPECT_FALSE(client->next("failed").empty());
        }
        m_transport.reset();
        destroyConnection(m_connection);
    }
}

TEST_F(QVPoverSSLServerTest, OpenSSLClientVerifiesTheHost)
{
    PeerProcess client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(m_listener.getLocalPort()),
                         "-CAfile", m_certificates.rootBundle(), "-verify_return_error", "-verify_hostname",
                         "localhost"});
    // s_client closes the connection when its input ends, so the host's initialize fails after a
    // good TLS handshake. Whether the host was verified can only be read from the client's output.
    client.closeInput();
    EXPECT_NE(acceptAndInitialize(), 0u);
    std::string result;
    ASSERT_TRUE(client.lineStartingWith("Verify return code: ", result));
    EXPECT_EQ(result, "0 (ok)");
}

// Each row spoils one setting and leaves the others good, so its code can only come from that
// setting.
TEST_F(QVPoverSSLServerTest, SettingsAreCheckedBeforeAnyTLSByte)
{
    std::string const otherKey = m_certificates.issue("other", "/CN=other").key;
    struct Case {
        char const* what;
        unsigned int options;
        std::string chain, key;
        unsigned int code;
    } const cases[] = {
        {"no cipher choice", 0x1a00, m_host.chain, m_host.key, 11108},
        {"single DES, which OpenSSL no longer offers", 0x1a10, m_host.chain, m_host.key, 11155},
        {"no chain file", HostOptions, m_certificates.path("absent.pem"), m_host.key, 11160},
        {"no key file", HostOptions, m_host.chain, m_certificates.path("absent.key"), 11163},
        // OpenSSL 3 checks the key against the certificate as it loads it.
        {"a key of another certificate", HostOptions, m_host.chain, otherKey, 11163},
    };
    for (Case const& c : cases) {
        useHostFiles(c.chain, c.key);
        // Needed even though TLS never starts, because acceptAndInitialize first waits for a
        // connection.
        auto client = pythonClient();
        EXPECT_EQ(acceptAndInitialize(c.options), c.code) << c.what;
        EXPECT_EQ(m_transport->getSSL(), nullptr) << c.what;
        m_transport.reset();
        destroyConnection(m_connection);
        EXPECT_EQ(client->next("failed").rfind("SSL", 0), 0u) << c.what << ": no handshake took place";
    }
}

TEST_F(QVPoverSSLServerTest, WithoutTheTLSLibraryNothingStarts)
{
    SSLLib::deinitialize();
    auto client = pythonClient();
    EXPECT_EQ(acceptAndInitialize(), 11138u);
    // Has to be back before the test ends: TearDown uses the SSLLib instance, and so do the tests
    // that follow. The check above is an EXPECT, which lets this line run even when it fails.
    SSLLib::initialize();
}
