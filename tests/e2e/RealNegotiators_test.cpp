/*
 * Runs the library's client negotiator against its server negotiator and checks that both ends
 * settle on the same options. The client reaches the host through a relay, since a client seen as
 * local would not be given the offered transport and cipher. Each test then checks the link from
 * both sides and ends the client while relay and host still exist.
 */
#include <gtest/gtest.h>

#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/connection/QVPServerNegotiator.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/RemoteRelay.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestCourier.h"

using corvane::QVPClientNegotiator;
using corvane::QVPServerNegotiator;

namespace {

constexpr char HostAddress[] = "127.0.0.1";

// Connects through a relay from 127.0.0.2, so that the host does not see its client as local
// and gives it the transport and cipher it offers.
CS_RCPtr<CS_Connection*> connectReal(RemoteRelay const& relay, vlCS_SecurityMsgCourier* courier)
{
    CS_RCPtr<CS_Connection*> client = CS_Connection::create();
    client->connect(L"127.0.0.1", relay.port(),
                    CS_RCPtr<corvane::ProtocolNegotiator*>(new QVPClientNegotiator(0x3a01, courier)));
    return client;
}

// The wait comes first because the accepted connection is looked up on the server, which must have
// finished setting it up. A failed ASSERT returns from this helper only, so the calling test still
// goes on to endClient.
void expectUpBothWays(HostSide& host, CS_RCPtr<CS_Connection*> const& client, unsigned int options)
{
    ASSERT_EQ(host.server->initialized.wait(Generous), WAIT_OBJECT_0);
    CS_RCPtr<CS_Connection*> accepted = host.acceptedFor(*client);
    ASSERT_FALSE(accepted.isNull());
    corvane::ProtocolNegotiator::Options clientOptions = 0;
    corvane::ProtocolNegotiator::Options hostOptions = 0;
    ASSERT_TRUE(client->getProtocolOptions(clientOptions));
    ASSERT_TRUE(accepted->getProtocolOptions(hostOptions));
    EXPECT_EQ(clientOptions, options);
    EXPECT_EQ(hostOptions, options);
    EXPECT_TRUE(client->isConnected(Generous));
    EXPECT_TRUE(accepted->isConnected(Generous));
}

TEST(RealNegotiatorsE2E, PlainTcpWithDesPacketsBetweenOurClientAndOurServer)
{
    HostSide host(CS_RCPtr<corvane::ProtocolNegotiator*>(new QVPServerNegotiator(0x2a10)), HostAddress);
    RemoteRelay relay(host.port());
    CS_RCPtr<CS_Connection*> client = connectReal(relay, nullptr);
    expectUpBothWays(host, client, 0x2a11);
    endClient(client);
}

TEST(RealNegotiatorsE2E, TlsBetweenOurClientAndOurServer)
{
    TestCertificates certificates;
    const auto issued = certificates.issue("host", "/O=Test/CN=127.0.0.1");
    // The plain pointer is kept for the two setters below; the counted pointer made from it next
    // holds the object for the rest of the test.
    auto* negotiator = new QVPServerNegotiator(0x1a80);
    CS_RCPtr<corvane::ProtocolNegotiator*> held(negotiator);
    HostSide host(held, HostAddress);
    // Certificate and key are set after the host has started but before any client connects.
    negotiator->setCertificate(UTL_String(issued.chain.c_str()));
    negotiator->setKey(UTL_String(issued.key.c_str()));
    TestCourier courier(vlCS_SecurityMsgCourier::ResponseAccept);
    RemoteRelay relay(host.port());
    CS_RCPtr<CS_Connection*> client = connectReal(relay, &courier);
    // The offer 0x1a80 gains the client's bit 0x1, and the client's 0x2000 is dropped: 0x1a81.
    expectUpBothWays(host, client, 0x1a81);
    EXPECT_EQ(courier.alerts, 1) << "the test root is not among the trusted ones";
    endClient(client);
}

} // namespace
