/*
 * Builds and takes down the client side of a bridge session with the Python host. The constructor
 * turns the transport into host arguments and starts the host; connect then makes the connection,
 * the bridge and the asker, each resting on the one before. BridgeClient::end undoes them in
 * reverse.
 */
#include "tests/e2e/support/BridgeClient.h"

#include <stdexcept>

#include "cs/component/CS_ClassFactory.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/support/TwoTrees.h"

char const* nameOf(Transport transport)
{
    return transport == Transport::Tls ? "TLS" : "plain TCP with DES packets";
}

std::string testNameOf(Transport transport)
{
    return transport == Transport::Tls ? "Tls" : "DesPackets";
}

// Safe to call again, or after a connect that failed halfway: null members are skipped, and
// endClient returns at once on a null connection.
void BridgeClient::end()
{
    if (asker)
        asker->release();
    asker.reset();
    if (bridge)
        bridge->release();
    bridge.reset();
    endClient(connection);
}

PythonBridgeHost::PythonBridgeHost(Transport transport, std::vector<std::string> const& extra)
{
    std::vector<std::string> args{"--bridge"};
    if (transport == Transport::Tls) {
        const auto issued = m_certificates.selfSigned("host", "/O=Test/CN=127.0.0.1");
        args.insert(args.end(), {"--offer", "0x1a00", "--certificate", issued.chain, "--key", issued.key});
    } else {
        args.insert(args.end(), {"--offer", "0x2a10"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    m_host = std::make_unique<PythonHost>(args);
}

void PythonBridgeHost::connect(BridgeClient& client)
{
    client.connection = CS_Connection::create();
    client.connection->connect(
        L"127.0.0.1", m_host->port(),
        CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(ClientOptions, &m_courier)));
    CS_RCPtr<CS_ClassFactory*> factory =
        client.connection->getClassFactory(CS_Bridge::m_className, CS_Bridge::m_className, true);
    client.bridge = CS_RCPtr<CS_Bridge*>(dynamic_cast<CS_Bridge*>(factory->newInstance(0).get()));
    // The cast yields null when the factory's product is not a bridge; the host must also have
    // reported a product of its own.
    if (!client.bridge || m_host->next("product").empty())
        throw std::runtime_error("the host made no bridge");
    client.asker = attachComponent<PatternAsker>(CS_RCPtr<CS_Component*>(client.bridge), AskerId, L"Test::Asker");
}
