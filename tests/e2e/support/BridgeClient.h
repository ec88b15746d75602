#pragma once
// Our client's connection with a bridge and a pattern asker under it, and the Python host with
// its bridge peer that it connects to, over either transport that the soak and the fault tests
// run over.

#include <memory>
#include <string>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/connection/CS_Connection.h"
#include "tests/e2e/support/PatternRequests.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestCourier.h"

enum class Transport { Tls, DesPackets };

char const* nameOf(Transport transport);
// The transport's name as a test name.
std::string testNameOf(Transport transport);

// What the client asks for: either transport, compressed (0x1) and framed (0x800).
constexpr unsigned int ClientOptions = 0x3a01;
constexpr unsigned int Compressed = 0x1;
constexpr unsigned int Framed = 0x800;
// The asker's id under its bridge.
constexpr unsigned int AskerId = 9;

struct BridgeClient {
    CS_RCPtr<CS_Connection*> connection;
    CS_RCPtr<CS_Bridge*> bridge;
    CS_RCPtr<PatternAsker*> asker;

    // Releases the asker and the bridge and ends the connection (endClient).
    void end();
};

// The Python host serving bridges over the transport (TLS with a self-signed certificate that
// the client's courier accepts); extra: further options of the host.
class PythonBridgeHost {
public:
    explicit PythonBridgeHost(Transport transport, std::vector<std::string> const& extra = {});

    PythonHost& host() { return *m_host; }
    // Connects client.connection and makes a bridge through the host's class factory with the
    // asker under it. Throws corvane::Exception when connect fails (client.connection is then
    // the failed connection), std::runtime_error when the host made no bridge.
    void connect(BridgeClient& client);

private:
    TestCertificates m_certificates;
    TestCourier m_courier{vlCS_SecurityMsgCourier::ResponseAccept};
    std::unique_ptr<PythonHost> m_host;
};
