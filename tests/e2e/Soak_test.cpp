// The soak: 32 threads, each on its own bridge channel of one connection, ask for replies of
// 1 byte to 200 KB and check every byte, against our own connection server and against the
// independent Python host, over TLS and over plain TCP with DES packets, both compressed and
// framed. Each run prints its requests per second and the peak resident size at 10% and at
// 100% of its requests; the size may not grow by more than a tenth after the first 10% (what
// grows later is kept by something and never given back).
//
// CORVANE_SOAK_REQUESTS sets the requests of each run: a short run by default, the full run
// under `make soak`.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/connection/QVPServerNegotiator.h"
#include "jutl/WaitResult.h"
#include "tests/e2e/support/BridgeClient.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/e2e/support/PatternRequests.h"
#include "tests/e2e/support/ProcessCounts.h"
#include "tests/e2e/support/PythonHost.h"
#include "tests/e2e/support/RemoteRelay.h"
#include "tests/support/ServingFactory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestCourier.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr int Threads = 32;
constexpr int ShortRun = 3200;
constexpr int Largest = 200 * 1024;
constexpr unsigned int BridgeId = 5;

// AddressSanitizer keeps freed memory in quarantine, and ThreadSanitizer keeps shadow and access
// history for every address the run touches, so the resident size grows under both by design
// (about a tenth over a short run under ThreadSanitizer). The leak check and the plain build's
// resident-size check look for what is really kept.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerGrowsResidentSize = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SanitizerGrowsResidentSize = true;
#else
constexpr bool SanitizerGrowsResidentSize = false;
#endif
#else
constexpr bool SanitizerGrowsResidentSize = false;
#endif

int requestsPerRun()
{
    char const* value = std::getenv("CORVANE_SOAK_REQUESTS");
    const int requests = value != nullptr ? std::atoi(value) : ShortRun;
    return std::max(requests, Threads * 10);
}

// The reply sizes: each thread's first request and every 64th after it asks for the largest
// reply, so that the first tenth of the run already holds what the run needs at most.
int replySize(int thread, int sequence)
{
    constexpr int Sizes[] = {1, 17, 300, 2000, 4096, 12000, 40000};
    if (sequence % 64 == 1)
        return Largest;
    return Sizes[(sequence + thread) % 7];
}

// The peer the soak runs against, up and with the client's bridge ready once made.
class SoakPeer {
public:
    virtual ~SoakPeer() = default;
    BridgeClient client;
};

class OurServer : public SoakPeer {
public:
    explicit OurServer(Transport transport)
    {
        auto* negotiator = new corvane::QVPServerNegotiator(transport == Transport::Tls ? 0x1a80 : 0x2a10);
        m_host = std::make_unique<HostSide>(CS_RCPtr<corvane::ProtocolNegotiator*>(negotiator), "127.0.0.1");
        if (transport == Transport::Tls) {
            const auto issued = m_certificates.issue("host", "/O=Test/CN=127.0.0.1");
            negotiator->setCertificate(UTL_String(issued.chain.c_str()));
            negotiator->setKey(UTL_String(issued.key.c_str()));
        }
        // From 127.0.0.2, so that the host gives the transport and cipher it offers.
        m_relay = std::make_unique<RemoteRelay>(m_host->port());
        client.connection = CS_Connection::create();
        client.connection->connect(
            L"127.0.0.1", m_relay->port(),
            CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(ClientOptions, &m_courier)));
        if (m_host->server->initialized.wait(Generous) != WAIT_OBJECT_0)
            throw std::runtime_error("the accepted connection did not come up");
        m_accepted = m_host->acceptedFor(*client.connection);
        m_bridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(m_accepted), BridgeId, CS_Bridge::m_className,
                                              CS_Bridge::m_className);
        m_answerer = attachComponent<PatternAnswerer>(CS_RCPtr<CS_Component*>(m_bridge), AskerId, L"Test::Asker");
        m_bridge->setChannelListenerFactory(&m_factory);
        client.bridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(client.connection), BridgeId,
                                                   CS_Bridge::m_className, CS_Bridge::m_className);
        client.asker = attachComponent<PatternAsker>(CS_RCPtr<CS_Component*>(client.bridge), AskerId, L"Test::Asker");
    }
    ~OurServer() override
    {
        m_answerer->release();
        m_answerer.reset();
        m_bridge->release();
        m_bridge.reset();
        client.end();
        m_accepted.reset();
        m_relay.reset();
        m_host.reset();
        m_factory.stop();
    }

private:
    TestCertificates m_certificates;
    TestCourier m_courier{vlCS_SecurityMsgCourier::ResponseAccept};
    ServingFactory m_factory;
    std::unique_ptr<HostSide> m_host;
    std::unique_ptr<RemoteRelay> m_relay;
    CS_RCPtr<CS_Connection*> m_accepted;
    CS_RCPtr<CS_Bridge*> m_bridge;
    CS_RCPtr<PatternAnswerer*> m_answerer;
};

class PythonPeer : public SoakPeer {
public:
    explicit PythonPeer(Transport transport)
    {
        CS_ComponentServer::initialize(0, 0);
        host = std::make_unique<PythonBridgeHost>(transport, std::vector<std::string>{"--deadline", "3600"});
        host->connect(client);
    }
    ~PythonPeer() override
    {
        client.end();
        host.reset();
        CS_ComponentServer::shutdown();
    }

    std::unique_ptr<PythonBridgeHost> host;
};

struct SoakFigures {
    int wrong = 0;
    double requestsPerSecond = 0;
    long peakAtTenth = 0;
    long peakAtEnd = 0;
};

SoakFigures soak(PatternAsker& asker, int requests)
{
    const int perThread = requests / Threads;
    const int tenth = perThread * Threads / 10;
    std::atomic<int> done{0};
    std::atomic<int> wrong{0};
    std::atomic<long> peakAtTenth{0};
    resetPeakResident();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int sequence = 1; sequence <= perThread; ++sequence) {
                if (!asker.ask(sequence, replySize(t, sequence), Generous))
                    ++wrong;
                if (++done == tenth)
                    peakAtTenth = peakResidentKb();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {wrong.load(), perThread * Threads / elapsed.count(), peakAtTenth.load(), peakResidentKb()};
}

void runAndReport(SoakPeer& peer, char const* peerName, Transport transport)
{
    corvane::ProtocolNegotiator::Options options = 0;
    ASSERT_TRUE(peer.client.connection->getProtocolOptions(options));
    const unsigned int expected = (transport == Transport::Tls ? 0x1000u : 0x2000u) | Compressed | Framed;
    ASSERT_EQ(options & (0x3000u | Compressed | Framed), expected) << std::hex << options;
    if (transport == Transport::DesPackets) {
        ASSERT_EQ(options & 0xf0u, 0x10u) << "DES packets";
    }
    const int requests = requestsPerRun() / Threads * Threads;
    const SoakFigures figures = soak(*peer.client.asker, requests);
    std::printf("soak against %s over %s: %d requests, %.0f requests/s; peak resident %ld KB at 10%%, %ld KB at "
                "100%% (%+.1f%%)\n",
                peerName, nameOf(transport), requests, figures.requestsPerSecond, figures.peakAtTenth,
                figures.peakAtEnd, 100.0 * (figures.peakAtEnd - figures.peakAtTenth) / figures.peakAtTenth);
    std::fflush(stdout);
    EXPECT_EQ(figures.wrong, 0) << "every reply arrives whole, byte for byte";
    if (!SanitizerGrowsResidentSize) {
        EXPECT_LE(figures.peakAtEnd, figures.peakAtTenth + figures.peakAtTenth / 10)
            << "the peak resident size grew by more than a tenth after the first 10% of the run";
    }
}

class Soak : public ::testing::TestWithParam<Transport> {};

TEST_P(Soak, AgainstOurConnectionServer)
{
    OurServer peer(GetParam());
    runAndReport(peer, "our connection server", GetParam());
}

TEST_P(Soak, AgainstThePythonHost)
{
    PythonPeer peer(GetParam());
    runAndReport(peer, "the Python host", GetParam());
    peer.client.end();
    EXPECT_EQ(peer.host->host().violations(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Transports, Soak, ::testing::Values(Transport::Tls, Transport::DesPackets),
                         [](::testing::TestParamInfo<Transport> const& info) { return testNameOf(info.param); });

} // namespace
