/*
 * Drives the client's real connection stack against a separately written Python host and compares
 * what the two ends report. A test starts the host with an offer, connects with its own option
 * bits, then reads the host's reports by keyword: negotiated options, key exchange, server name,
 * handshake. Where a connection comes up it is closed with endClient before the host's remaining
 * output is judged. The fixture keeps the component server up around the test body, so hosts and
 * clients local to a test are gone before it shuts down.
 */
#include <gtest/gtest.h>

#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestCourier.h"

using corvane::QVPClientNegotiator;

namespace {

// The component server for a test's scope.
class Framework : public ::testing::Test {
protected:
    Framework() { CS_ComponentServer::initialize(0, 0); }
    ~Framework() override { CS_ComponentServer::shutdown(); }

    // Connects through the connection's real stack; false when connect failed.
    bool connect(CS_RCPtr<CS_Connection*>& client, wchar_t const* host, int port, unsigned int options,
                 vlCS_SecurityMsgCourier* courier = nullptr)
    {
        // Stored before connect is tried, so after a failure the caller still holds the connection
        // and has to destroy it.
        client = CS_Connection::create();
        try {
            client->connect(host, port, CS_RCPtr<corvane::ProtocolNegotiator*>(new QVPClientNegotiator(options, courier)));
            return true;
        } catch (corvane::Exception const&) {
            // Only the library's own exception becomes false; another type escapes and fails the
            // test by itself.
            return false;
        }
    }

    // A request each way: the client's ping answered by the host, the host's ping answered by
    // the client's connection.
    static void pingBothWays(CS_RCPtr<CS_Connection*> const& client, PythonHost& host)
    {
        EXPECT_TRUE(client->isConnected(Generous)) << "the host answered the client's request";
        // The first ping has already been answered here, so a failure below concerns the
        // host-to-client direction alone.
        host.command("ping");
        EXPECT_EQ(host.next("reply"), "- 01") << "the client answered the host's request";
    }
};

TEST_F(Framework, PlainTcpWithDesPacketsCompressionAndFramingAgainstTheIndependentHost)
{
    PythonHost host({"--offer", "0x2a10"});
    CS_RCPtr<CS_Connection*> client;
    ASSERT_TRUE(connect(client, L"127.0.0.1", host.port(), 0x3a01));
    // Offer 0x2a10 meets request 0x3a01: bit 0x1 comes from the client, 0x10 from the host, and
    // 0x1000, which only the client named, is absent, giving 0x2a11.
    EXPECT_EQ(host.next("negotiated"), "5 0x2a11");
    const std::string modulusBits = host.next("keyexchange");
    // std::stoi throws on an empty string, so a missing report has to stop the test here.
    ASSERT_FALSE(modulusBits.empty());
    // Two primes of at least 2^248 multiply to at least 2^496, a number of 497 bits; two 256-bit
    // primes give at most 512.
    EXPECT_GE(std::stoi(modulusBits), 497) << "a 512-bit key from primes of at least 2^248";
    EXPECT_LE(std::stoi(modulusBits), 512);
    EXPECT_EQ(host.next("handshake"), std::to_string(client->getLocalId()) + " ok");
    corvane::ProtocolNegotiator::Options options = 0;
    ASSERT_TRUE(client->getProtocolOptions(options));
    EXPECT_EQ(options, 0x2a11u) << "the reply governs the connection";
    EXPECT_EQ(client->getRemoteId(), 7u);
    pingBothWays(client, host);
    endClient(client);
    // Asked after the client has ended, so that the closing of the connection is covered too.
    EXPECT_EQ(host.violations(), std::vector<std::string>{});
}

TEST_F(Framework, TlsWithAnUntrustedCertificateThatTheUserAccepts)
{
    TestCertificates certificates;
    const auto issued = certificates.selfSigned("host", "/O=Test/CN=localhost");
    PythonHost host({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
    TestCourier courier(vlCS_SecurityMsgCourier::ResponseAccept);
    CS_RCPtr<CS_Connection*> client;
    ASSERT_TRUE(connect(client, L"localhost", host.port(), 0x3a00, &courier));
    EXPECT_EQ(host.next("negotiated"), "5 0x1a00");
    EXPECT_EQ(host.next("sni"), "localhost") << "the host name travels as the server name indication";
    EXPECT_FALSE(host.next("tls").empty());
    EXPECT_EQ(courier.alerts, 1);
    EXPECT_FALSE(courier.sawIssuer) << "nobody trusts a self-signed host";
    pingBothWays(client, host);
    endClient(client);
    EXPECT_EQ(host.violations(), std::vector<std::string>{});
}

TEST_F(Framework, AnAddressLiteralIsNotSentAsTheServerName)
{
    TestCertificates certificates;
    const auto issued = certificates.selfSigned("host", "/O=Test/CN=127.0.0.1");
    PythonHost host({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
    TestCourier courier(vlCS_SecurityMsgCourier::ResponseAccept);
    CS_RCPtr<CS_Connection*> client;
    ASSERT_TRUE(connect(client, L"127.0.0.1", host.port(), 0x3a00, &courier));
    // Waiting for the handshake shows that the session got past the point where a server name
    // would have been reported.
    EXPECT_FALSE(host.next("handshake").empty());
    endClient(client);
    // With position 0, rfind matches only at the start of a line, so a result of 0 means an sni
    // report.
    for (std::string const& line : host.stop())
        EXPECT_NE(line.rfind("sni", 0), 0u) << line;
}

TEST_F(Framework, TlsWithAnUntrustedCertificateThatTheUserDeclines)
{
    TestCertificates certificates;
    const auto issued = certificates.selfSigned("host", "/O=Test/CN=localhost");
    PythonHost host({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
    TestCourier courier(vlCS_SecurityMsgCourier::ResponseDecline);
    CS_RCPtr<CS_Connection*> client;
    // An EXPECT, not an ASSERT, so that the connection is still destroyed below if this fails.
    EXPECT_FALSE(connect(client, L"localhost", host.port(), 0x3a00, &courier));
    EXPECT_EQ(courier.alerts, 1);
    CS_Connection::destroy(client, true);
    for (std::string const& line : host.stop())
        EXPECT_NE(line.rfind("handshake", 0), 0u) << "the handshake never completed";
}

} // namespace
