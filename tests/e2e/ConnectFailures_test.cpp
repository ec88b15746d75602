#include <gtest/gtest.h>

#include "cs/CS_ComponentServer.h"
#include "cs/CS_Connection.h"
#include "cs/CS_Exception.h"
#include "cs/QVPClientNegotiator.h"
#include "tests/e2e/support/PythonHost.h"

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
