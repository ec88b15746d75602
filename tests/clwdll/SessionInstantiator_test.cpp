// The session set-up against the Python test host's session (tests/host/serve_session.py): the
// steps and their flags, the status the session ends with, a failed attempt followed by a fresh
// one, and a wait that times out keeping the flags.

#include "clwdll/SessionInstantiator.h"
#include "clwdll/SessionStartup.h"
#include "jutl/SDL/UserEvents.h"
#include "cs/CS_ChannelProcessorSDL.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <csignal>
#include <future>
#include <memory>
#include <string>

namespace {

const std::string SessionHost = std::string(PROJECT_SOURCE_DIR) + "/tests/host/serve_session.py";

class SessionInstantiatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    void SetUp() override { ASSERT_TRUE(SC_Initialize()); }
    void TearDown() override { SC_Finish(); }

    // The host, and the port it listens on.
    static int startHost(PeerProcess& host)
    {
        std::string port;
        EXPECT_TRUE(host.lineStartingWith("port ", port));
        return std::stoi(port);
    }

    // Runs the attempt on a session thread while this thread plays the main loop: the display's
    // channel processors run here and message boxes are answered OK.
    std::uint64_t runAgainst(int port, unsigned int timeout = SessionInstantiator::NoTimeLimit)
    {
        auto attempt = std::async(std::launch::async, [&] {
            return m_instantiator.run("127.0.0.1", port, true, m_argv, 1, &m_info, false, timeout);
        });
        while (attempt.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 10) != 1)
                continue;
            if (event.type == static_cast<Uint32>(ChannelProcessorEventId))
                CS_ChannelProcessorSDL::processEvent(event);
            else
                VL_ServiceSessionComponentEvent(event, [&](const SDL_MessageBoxData*, int* button) {
                    ++m_boxes;
                    *button = 1;
                    return 0;
                });
        }
        return attempt.get();
    }

    char m_program[16] = "client";
    char* m_argv[2] = {m_program, nullptr};
    tagSC_ClientConnectInfo m_info;
    SessionInstantiator m_instantiator;
    int m_boxes = 0;
};

TEST_F(SessionInstantiatorTest, ARefusedAttemptIsTornDownAndTheNextStartsAfresh)
{
    EXPECT_EQ(runAgainst(1), 0u);
    EXPECT_EQ(m_instantiator.stateFlags(), 0u);

    PeerProcess host({"python3", SessionHost, "--port", "0", "--close-reason", "104"});
    const int port = startHost(host);
    // Closed by the host (0x4) after the message was shown (0x2); reason 104 keeps the drop bit.
    EXPECT_EQ(runAgainst(port), 0x7u);
    EXPECT_EQ(m_instantiator.stateFlags(), 0u);
    std::string line;
    EXPECT_TRUE(host.lineStartingWith("pinger 2", line));
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(m_boxes, 1);
}

TEST_F(SessionInstantiatorTest, AWaitThatTimesOutKeepsTheStepsAndTheNextRunWaitsAgain)
{
    auto host = std::make_unique<PeerProcess>(std::vector<std::string>{"python3", SessionHost, "--port", "0"});
    const int port = startHost(*host);
    std::string line;
    EXPECT_EQ(runAgainst(port, 50), SessionInstantiator::CloseWaitTimedOut);
    EXPECT_EQ(m_instantiator.stateFlags(), 0x17u);
    EXPECT_TRUE(host->lineStartingWith("attached", line));
    // The host goes away: the connection ends, and the next run, which only waits, finds the
    // session dropped and tears down.
    host.reset();
    EXPECT_EQ(runAgainst(port), 0x1u);
    EXPECT_EQ(m_instantiator.stateFlags(), 0u);
}

TEST_F(SessionInstantiatorTest, WithoutThePingerOptionNoPingerIsMade)
{
    PeerProcess host({"python3", SessionHost, "--port", "0", "--close-reason", "102", "--offer", "0x2a11"});
    const int port = startHost(host);
    // Reason 102 clears the drop bit: closed by the host, the message shown.
    EXPECT_EQ(runAgainst(port), 0x6u);
    std::string line;
    while (host.nextLine(line, 20000)) {
        EXPECT_EQ(line.find("Pinger_s"), std::string::npos) << line;
        if (line.rfind("end ", 0) == 0)
            break;
    }
    EXPECT_EQ(host.wait(), 0);
}

} // namespace
