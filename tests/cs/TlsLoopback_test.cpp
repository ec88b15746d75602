/*
 * These tests run a real TLS handshake between the client and host transports within one process.
 * run() installs the host's certificate and key, accepts on a second thread, connects on the
 * calling thread and returns the last error of each side. The tests then check the ids the two
 * connections exchanged and how often the courier was asked about the certificate. The
 * certificate, key and trust bundle are set through shared state, so they must be in place before
 * a handshake starts.
 */
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPoverSSLClient.h"
#include "cs/connection/QVPoverSSLServer.h"
#include "cs/connection/SSLLib.h"
#include "platform/trust/TrustAnchors.h"
#include "tests/cs/support/TlsTestSupport.h"
#include "tests/support/TestCourier.h"

#include <gtest/gtest.h>

#include <future>

using corvane::QVPoverSSLClient;
using corvane::QVPoverSSLServer;
using corvane::SSLLib;

namespace {

// Our client transport against our host transport over loopback, each on its own thread.
class TlsLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override { TrustAnchors::useBundle(m_certificates.rootBundle()); }
    void TearDown() override
    {
        // The transports were built on raw pointers to the connections and their streams, so they
        // go before the connections do.
        m_client.reset();
        m_host.reset();
        destroyConnection(m_clientConnection);
        destroyConnection(m_hostConnection);
        // The bundle was set through a static call and would otherwise stay in force for later
        // tests.
        TrustAnchors::useBundle(TrustAnchors::SystemBundle);
    }

    // The last errors of the host's and the client's initialize (0 for success).
    std::pair<unsigned int, unsigned int> run(TestCertificates::Issued const& hostCertificate,
                                              vlCS_SecurityMsgCourier* courier)
    {
        // Set before the host thread starts, so that the shared SSLLib does not change under a
        // running handshake.
        SSLLib::getInstance()->setCertificate(UTL_String(hostCertificate.chain.c_str()));
        SSLLib::getInstance()->setKey(UTL_String(hostCertificate.key.c_str()));
        // The host needs its own thread because each side of the handshake waits for messages from
        // the other.
        std::future<unsigned int> host = std::async(std::launch::async, [this] {
            m_hostConnection = acceptedConnection(m_listener);
            Socket* socket = m_hostConnection->getSocket();
            m_host = CS_RCPtr<QVPoverSSLServer*>(new QVPoverSSLServer(
                m_hostConnection.get(), socket->getInputStream(), socket->getOutputStream(), 0x1a80, 5));
            return initialize(*m_host);
        });
        m_clientConnection = connectionTo(m_listener.getLocalPort(), L"srv.office.lan");
        Socket* socket = m_clientConnection->getSocket();
        m_client = CS_RCPtr<QVPoverSSLClient*>(new QVPoverSSLClient(
            m_clientConnection.get(), socket->getInputStream(), socket->getOutputStream(), 0x1a80, 5, courier));
        unsigned int const clientResult = initialize(*m_client);
        // Closing the connection ends a host handshake that may still be waiting for the client;
        // without it host.get() could block.
        if (clientResult != 0)
            m_clientConnection->close();
        // get() also waits for the host thread to finish, so the caller can then use m_host and
        // m_hostConnection without a lock.
        return {host.get(), clientResult};
    }

    template <class Transport>
    static unsigned int initialize(Transport& transport)
    {
        // Clears an error left by an earlier step, which would otherwise be reported as the result
        // of this handshake.
        CS_ProgramMonitor::getDefaultMonitor()->setLastError(0);
        try {
            transport.initialize(nullptr);
        } catch (CS_Exception const&) {
            unsigned int const code = CS_ProgramMonitor::getDefaultMonitor()->getLastError();
            // An exception that set no last error becomes 1, since 0 would read as success.
            return code != 0 ? code : 1;
        }
        return 0;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    ServerScope m_server;
    TestCertificates m_certificates;
    // Port 0 lets the system pick a free port; run() asks the listener which one it got.
    ServerSocket m_listener{0, VL_InetAddress("127.0.0.1")};
    CS_RCPtr<CS_Connection*> m_hostConnection;
    CS_RCPtr<CS_Connection*> m_clientConnection;
    CS_RCPtr<QVPoverSSLServer*> m_host;
    CS_RCPtr<QVPoverSSLClient*> m_client;
};

} // namespace

TEST_F(TlsLoopbackTest, BothSidesCompleteTheHandshakeOverTLS)
{
    // The courier would decline, so success with no alerts shows that the issued certificate was
    // accepted without asking. The wildcard *.office.lan covers the name srv.office.lan that the
    // client connects to.
    TestCourier courier(vlCS_SecurityMsgCourier::ResponseDecline);
    auto const [host, client] = run(m_certificates.issue("host", "/CN=*.office.lan"), &courier);
    ASSERT_EQ(host, 0u);
    ASSERT_EQ(client, 0u);
    EXPECT_EQ(courier.alerts, 0);
    EXPECT_EQ(m_clientConnection->getRemoteId(), m_hostConnection->getLocalId());
    EXPECT_EQ(m_hostConnection->getRemoteId(), m_clientConnection->getLocalId());
    EXPECT_FALSE(m_client->getChannel().isNull());
    EXPECT_FALSE(m_host->getChannel().isNull());
    ASSERT_NE(m_host->getSSL(), nullptr);
}

// A self-signed certificate is not in the trust bundle, so the courier is asked exactly once and
// its answer decides. Accepting lets both sides finish; declining gives the client 11143, while
// for the host any error will do.
TEST_F(TlsLoopbackTest, AnUntrustedHostIsLeftWhenTheUserDeclines)
{
    for (int answer : {vlCS_SecurityMsgCourier::ResponseAccept, vlCS_SecurityMsgCourier::ResponseDecline}) {
        TestCourier courier(answer);
        auto const [host, client] = run(m_certificates.selfSigned("self", "/CN=srv.office.lan"), &courier);
        EXPECT_EQ(courier.alerts, 1);
        EXPECT_FALSE(courier.sawIssuer);
        if (answer == vlCS_SecurityMsgCourier::ResponseAccept) {
            EXPECT_EQ(client, 0u);
            EXPECT_EQ(host, 0u);
        } else {
            EXPECT_EQ(client, 11143u);
            EXPECT_NE(host, 0u) << "the host's handshake ends with the client";
        }
        // The second answer runs on the same fixture and listener, so the first pair must be gone
        // before run() fills these members again.
        m_client.reset();
        m_host.reset();
        destroyConnection(m_clientConnection);
        destroyConnection(m_hostConnection);
    }
}
