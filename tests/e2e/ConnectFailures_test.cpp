#include <gtest/gtest.h>

#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/TestCertificates.h"

namespace {

// The component server's last error after a connect through the real stack that must fail.
int connectFailure(wchar_t const* host, int port)
{
    CS_ComponentServer::setLastError(0);
    CS_RCPtr<CS_Connection*> client = CS_Connection::create();
    bool failed = false;
    try {
        client->connect(host, port,
                        CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(0x3a00, nullptr)));
    } catch (corvane::Exception const&) {
        failed = true;
    }
    CS_Connection::destroy(client, true);
    return failed ? CS_ComponentServer::getLastError() : -1;
}

struct FailureCase {
    char const* behaviour; // of the Python listener
    int lastError;         // what the session is told
};

TEST(ConnectFailuresE2E, ListenersThatRefuseResetOrCloseGiveTheirLastErrors)
{
    CS_ComponentServer::initialize(0, 0);
    const FailureCase cases[] = {
        {"refuse", 25}, // nothing listens: the connect itself fails
        {"reset", 26},  // accepted, then reset before the reply
        {"close", 23},  // accepted, then closed: the block went out, no reply came
    };
    for (FailureCase const& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PythonHost host({"--behaviour", c.behaviour});
        EXPECT_EQ(connectFailure(L"127.0.0.1", host.port()), c.lastError);
    }
    EXPECT_EQ(connectFailure(L"no-such-host.invalid", 1), 24) << "a name that does not resolve";
    CS_ComponentServer::shutdown();
}

} // namespace

namespace {

// The set-up shares one time-out, here made short; connect fails with last error 25 once it
// has passed.
int setupTimeoutFailure(std::vector<std::string> const& hostArgs, unsigned int options)
{
    PythonHost host(hostArgs);
    CS_ComponentServer::setLastError(0);
    CS_RCPtr<CS_Connection*> client = CS_Connection::create();
    client->setSetupTimeout(300);
    bool failed = false;
    try {
        client->connect(L"127.0.0.1", host.port(),
                        CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(options, nullptr)));
    } catch (corvane::Exception const&) {
        failed = true;
    }
    const int lastError = CS_ComponentServer::getLastError();
    CS_Connection::destroy(client, true);
    return failed ? lastError : -1;
}

} // namespace

TEST(ConnectFailuresE2E, HostThatAcceptsAndNeverSpeaksFailsConnectAfterTheSetUpTimeOut)
{
    CS_ComponentServer::initialize(0, 0);
    EXPECT_EQ(setupTimeoutFailure({"--behaviour", "silent"}, 0x3a00), 25) << "no negotiation reply";
    EXPECT_EQ(setupTimeoutFailure({"--offer", "0x2a10", "--mute-after-reply"}, 0x3a00), 25) << "no key exchange";
    TestCertificates certificates;
    const auto issued = certificates.selfSigned("host", "/CN=localhost");
    EXPECT_EQ(setupTimeoutFailure({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key,
                                   "--mute-after-reply"},
                                  0x3a00),
              25)
        << "no TLS handshake";
    CS_ComponentServer::shutdown();
}
