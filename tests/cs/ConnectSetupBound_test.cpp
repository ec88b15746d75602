// The set-up bound of CS_Connection::connect, over the TCP connect itself and over what follows
// it: a loopback listener whose accept queue is full drops the SYN, so that the system's connect
// would retry for minutes; one with room in its queue completes the connect and never speaks.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/ClientLogManager.h"
#include "tests/support/LoopbackConnections.h"

namespace {

// A listener on 127.0.0.1 that never accepts. With a full queue: a backlog of 0 and connections
// made to it until one is left unanswered, so that the host does not answer a connect from then
// on.
class SilentListener {
public:
    explicit SilentListener(bool fullQueue)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, fullQueue ? 0 : 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        for (int i = 0; fullQueue && i < 16 && !m_full; ++i) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            m_fillers.push_back(filler);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd entry{filler, POLLOUT, 0};
            m_full = ::poll(&entry, 1, 500) == 0;
        }
    }
    ~SilentListener()
    {
        for (int filler : m_fillers)
            ::close(filler);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentListener(SilentListener const&) = delete;
    SilentListener& operator=(SilentListener const&) = delete;

    // True once a connect went unanswered.
    bool full() const { return m_full; }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    bool m_full = false;
    std::vector<int> m_fillers;
};

class ConnectSetupBound : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cs_setupbound_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        ClientLogSettings settings;
        settings.homeDirectory = [this] { return m_home; };
        settings.fallbackBase = m_home + "/Corvane";
        ClientLogManager::setSettings(settings);
        CS_ComponentServer::initialize(0, 0);
        ASSERT_TRUE(ClientLogManager::initialize());
    }
    void TearDown() override
    {
        ClientLogManager::shutdown();
        ClientLogManager::setSettings(ClientLogSettings{});
        CS_ComponentServer::shutdown();
        std::filesystem::remove_all(m_home);
    }

    static std::string logText()
    {
        std::ifstream file(ClientLogManager::getManager()->getCurrentFilePath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_home;
};

// Either way connect fails with "server not responding" once the bound has passed, not before
// and not long after, and the client log says why the connection closed.
TEST_F(ConnectSetupBound, AHostThatDoesNotAnswerFailsTheConnectAtTheBound)
{
    constexpr unsigned int Bound = 500;
    struct Case {
        const char* name;
        bool fullQueue;
        const char* before;  // the log line before the reason
    };
    for (Case const& c : {Case{"the connect is not answered", true, "Attempting to connect to 127.0.0.1"},
                          Case{"connected, then nothing is said", false, "Connected to 127.0.0.1"}}) {
        SCOPED_TRACE(c.name);
        SilentListener host(c.fullQueue);
        ASSERT_TRUE(host.port() != 0 && host.full() == c.fullQueue) << "the listener is not as the case needs";
        std::size_t const logged = logText().size();
        CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
        connection->setSetupTimeout(Bound);
        CS_ComponentServer::setLastError(0);
        auto const start = std::chrono::steady_clock::now();
        EXPECT_THROW(connection->connect(L"127.0.0.1", host.port(),
                                         CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00))),
                     CS_Exception);
        auto const took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(CS_ComponentServer::getLastError(), 25) << "server not responding";
        EXPECT_GE(took, Bound - 10) << "connect waited for the host until the bound";
        // Generous for a loaded machine; the system's own connect gives up only after minutes.
        EXPECT_LT(took, Bound + 5000);
        CS_Connection::destroy(connection, true);

        std::string const log = logText().substr(logged);
        std::size_t const before = log.find(c.before);
        std::size_t const why = log.find("The set-up of the connection to 127.0.0.1 did not finish within 500 ms.");
        std::size_t const closing = log.find("Closing the connection to");
        ASSERT_NE(before, std::string::npos) << log;
        ASSERT_NE(why, std::string::npos) << log;
        EXPECT_LT(before, why);
        EXPECT_LT(why, closing) << "the reason comes before the close";
    }
}

} // namespace
