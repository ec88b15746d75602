// The connection's set-up bound while the user reads the certificate alert of a TLS host with an
// untrusted certificate: the time the user takes does not count against the host.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestCourier.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(SetupBoundE2E, AUserWhoAcceptsTheAlertBeforeOrAfterTheBoundIsConnected)
{
    constexpr auto Bound = std::chrono::milliseconds(1500);
    CS_ComponentServer::initialize(0, 0);
    TestCertificates certificates;
    const auto issued = certificates.selfSigned("host", "/O=Test/CN=localhost");
    struct Case {
        const char* name;
        std::chrono::milliseconds reading;  // how long the user reads the alert
    };
    for (Case const& c : {Case{"answered at once", std::chrono::milliseconds(0)},
                          Case{"answered after the bound", Bound + std::chrono::milliseconds(1000)}}) {
        SCOPED_TRACE(c.name);
        PythonHost host({"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
        TestCourier courier(vlCS_SecurityMsgCourier::ResponseAccept);
        Clock::time_point const start = Clock::now();
        Clock::time_point answered;
        courier.whileAnswering = [&] {
            // The user at the alert, not a thread to wait for.
            std::this_thread::sleep_for(c.reading);
            answered = Clock::now();
        };
        CS_RCPtr<CS_Connection*> client = CS_Connection::create();
        client->setSetupTimeout(static_cast<unsigned int>(Bound.count()));
        CS_ComponentServer::setLastError(0);
        EXPECT_NO_THROW(client->connect(L"localhost", host.port(),
                                        CS_RCPtr<corvane::ProtocolNegotiator*>(
                                            new corvane::QVPClientNegotiator(0x3a00, &courier))));
        EXPECT_EQ(courier.alerts, 1);
        if (c.reading > Bound) {
            EXPECT_GT(answered - start, Bound) << "the answer came after the bound had passed";
        }
        EXPECT_EQ(CS_ComponentServer::getLastError(), 0);
        EXPECT_TRUE(client->isConnected(Generous)) << "the host answered the client's request";
        EXPECT_FALSE(host.next("handshake").empty());
        endClient(client);
        EXPECT_EQ(host.violations(), std::vector<std::string>{});
    }
    CS_ComponentServer::shutdown();
}

} // namespace
