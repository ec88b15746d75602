// The session set-up against the Python test host's session (tests/host/serve_session.py): the
// steps and their flags, the status the session ends with, a failed attempt followed by a fresh
// one, a wait that times out keeping the flags, a relay the host's bridge cannot make, the base
// window's caption, and unanswered pings; every end leaves no thread behind.

#include "clwdll/Pinger_c.h"
#include "clwdll/SessionCaption.h"
#include "clwdll/SessionInstantiator.h"
#include "clwdll/SessionStartup.h"
#include "clwdll/Session_c.h"
#include "cs/component/CS_ChannelProcessorSDL.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/runtime/RunningThreads.h"
#include "jutl/SDL/UserEvents.h"
#include "pbr/VRpbr.h"
#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/PythonPeerProcess.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

const std::string SessionHost = "tests/host/serve_session.py";

// The ids of this process's threads.
std::set<std::string> processThreads()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// True once the process runs the threads of baseline and no others. The framework's threads that
// were asked to stop are waited for first; a thread past its last step is gone from /proc a
// moment later, which is all that is left to look for (20 s in all).
bool threadsBackTo(const std::set<std::string>& baseline)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (!corvane::RunningThreads::waitForStopping(20000))
        return false;
    while (processThreads() != baseline) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class SessionInstantiatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::signal(SIGPIPE, SIG_IGN);
        // Under ThreadSanitizer the process's first new thread also starts the sanitizer's own
        // background thread, which stays: made here, it is there before any baseline is taken.
        std::thread([] {}).join();
        // Video for a framed session's base window: SDL's dummy driver unless one is named.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        // The thread sanitizer starts a thread of its own with the process's first thread; one
        // thread started and ended here puts it into every baseline.
        std::thread([] {}).join();
    }
    void SetUp() override
    {
        m_threads = processThreads();
        ASSERT_TRUE(SC_Initialize());
        // Made once the framework runs, as the program does: it keeps the default program monitor
        // of that time and sets it again at every teardown.
        m_instantiator = std::make_unique<SessionInstantiator>();
    }
    // Whatever the attempts' ends were, no thread of theirs outlives the framework's end.
    void TearDown() override
    {
        m_instantiator.reset();
        SC_Finish();
        Pinger_c::setFrameworkTiming(Pinger_c::Timing{});
        EXPECT_TRUE(threadsBackTo(m_threads));
    }

    // The host, and the port it listens on.
    static int startHost(PythonPeerProcess& host)
    {
        const int port = host.reportedPort();
        EXPECT_GT(port, 0);
        return port;
    }

    // Runs the attempt on a session thread while this thread plays the main loop: the display's
    // channel processors run here and message boxes are answered OK. What the attempt left
    // queued (the ended session's remains) is served before it returns.
    std::uint64_t runAgainst(int port, unsigned int timeout = SessionInstantiator::NoTimeLimit)
    {
        auto attempt = std::async(std::launch::async, [&] {
            const std::uint64_t status = m_instantiator->run("127.0.0.1", port, true, m_argv, m_argc, &m_info, false, timeout);
            m_lastError = CS_ComponentServer::getLastError();
            return status;
        });
        SDL_Event event;
        while (attempt.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (SDL_WaitEventTimeout(&event, 10) == 1)
                serve(event);
        }
        while (SDL_PollEvent(&event) == 1)
            serve(event);
        return attempt.get();
    }

    // Serves the main loop's events until done() holds; false after 20 s.
    bool serveUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        SDL_Event event;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            if (SDL_WaitEventTimeout(&event, 10) == 1)
                serve(event);
        }
        return true;
    }

    void serve(const SDL_Event& event)
    {
        if (event.type == static_cast<Uint32>(ChannelProcessorEventId))
            CS_ChannelProcessorSDL::processEvent(event);
        else
            VL_ServiceSessionComponentEvent(event, [&](const SDL_MessageBoxData*, int* button) {
                ++m_boxes;
                *button = 1;
                return 0;
            });
    }

    // The framework's start opens a client log under HOME: a scratch HOME keeps it out of the user's.
    ScratchDirectory m_scratch;
    ScopedEnvironment m_home{"HOME", m_scratch.path("").c_str()};
    char m_program[16] = "client";
    char m_framed[4] = "-f";
    char* m_argv[3] = {m_program, m_framed, nullptr};
    int m_argc = 1;  // 2: a framed session
    tagSC_ClientConnectInfo m_info;
    std::unique_ptr<SessionInstantiator> m_instantiator;
    int m_boxes = 0;
    int m_lastError = 0;  // the session thread's, after its last run
    std::set<std::string> m_threads;  // before the framework's start
};

TEST_F(SessionInstantiatorTest, ARefusedAttemptIsTornDownAndTheNextStartsAfresh)
{
    EXPECT_EQ(runAgainst(1), 0u);
    EXPECT_EQ(m_instantiator->stateFlags(), 0u);

    PythonPeerProcess host(SessionHost, {"--port", "0", "--close-reason", "104"});
    const int port = startHost(host);
    // Closed by the host (0x4) after the message was shown (0x2); reason 104 keeps the drop bit.
    EXPECT_EQ(runAgainst(port), 0x7u);
    EXPECT_EQ(m_instantiator->stateFlags(), 0u);
    std::string line;
    EXPECT_TRUE(host.lineStartingWith("pinger 2", line));
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(m_boxes, 1);
}

TEST_F(SessionInstantiatorTest, AWaitThatTimesOutKeepsTheStepsAndTheNextRunWaitsAgain)
{
    auto host = std::make_unique<PythonPeerProcess>(SessionHost, std::vector<std::string>{"--port", "0"});
    const int port = startHost(*host);
    std::string line;
    EXPECT_EQ(runAgainst(port, 50), SessionInstantiator::CloseWaitTimedOut);
    EXPECT_EQ(m_instantiator->stateFlags(), 0x17u);
    EXPECT_TRUE(host->lineStartingWith("attached", line));
    // The host goes away: the connection ends, and the next run, which only waits, finds the
    // session dropped and tears down.
    host.reset();
    EXPECT_EQ(runAgainst(port), 0x1u);
    EXPECT_EQ(m_instantiator->stateFlags(), 0u);
}

TEST_F(SessionInstantiatorTest, WithoutThePingerOptionNoPingerIsMade)
{
    PythonPeerProcess host(SessionHost, {"--port", "0", "--close-reason", "102", "--offer", "0x2a11"});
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

// A relay names a bridge target, which a host's bridge of revision 2 cannot take: the bridge's
// connect is refused (3022, recorded with the connection's program monitor, which the teardown
// drops) before it is sent, no session is made, and the attempt is torn down.
TEST_F(SessionInstantiatorTest, ARelayThroughAnOldBridgeIsRefused)
{
    PythonPeerProcess host(SessionHost, {"--port", "0", "--bridge-revision", "2"});
    const int port = startHost(host);
    m_info.bridgeTarget = L"relay.example";
    EXPECT_EQ(runAgainst(port), 0u);
    EXPECT_EQ(m_instantiator->stateFlags(), 0u);
    std::string line;
    std::string routerProduct;
    while (host.nextLine(line, 20000) && line != "closed") {
        const std::string product = "product ";
        if (line.rfind(product, 0) == 0 && line.find(" Corvane::ComponentServer::CS_BridgeRouter") != std::string::npos)
            routerProduct = line.substr(product.size(), line.find(' ', product.size()) - product.size());
        // The bridge's connect would be request 4 to the router's product.
        EXPECT_TRUE(routerProduct.empty() || line.rfind("request 4 " + routerProduct, 0) != 0) << line;
        EXPECT_EQ(line.find("session report"), std::string::npos) << line;
    }
    EXPECT_FALSE(routerProduct.empty());
}

// A framed session's base window bears the brander's caption and is cleared away by the main
// loop once the session is gone; without a brander the caption is the built-in one.
TEST_F(SessionInstantiatorTest, TheFramedWindowBearsTheCaptionAndGoesWithTheSession)
{
    EXPECT_STREQ(sessionCaption(nullptr).c_str(), "Corvane Vistrel");
    VRpbr* brander = VRpbr::getProductBrander(0);
    ASSERT_NE(brander, nullptr);
    const std::string caption =
        std::string(brander->getString(VRpbr::FirmShortName)) + " " + brander->getString(VRpbr::ProductName);

    m_argc = 2;
    auto host = std::make_unique<PythonPeerProcess>(SessionHost, std::vector<std::string>{"--port", "0"});
    const int port = startHost(*host);
    EXPECT_EQ(runAgainst(port, 50), SessionInstantiator::CloseWaitTimedOut);
    SDL_Window* window = nullptr;
    ASSERT_TRUE(serveUntil([&] {
        CS_RCPtr<Session_c*> session = Session_c::lookup(3);
        window = session ? session->GetRootWindow() : nullptr;
        return window != nullptr;
    }));
    EXPECT_EQ(SDL_GetWindowTitle(window), caption);
    const Uint32 id = SDL_GetWindowID(window);

    host.reset();
    EXPECT_EQ(runAgainst(port), 0x1u);
    // The last holder of the session may let it go on another thread after the attempt has
    // returned; the window goes with the main loop's next turn after that.
    EXPECT_TRUE(serveUntil([&] { return SDL_GetWindowFromID(id) == nullptr; }));
}

// A host that answers no ping: the second ping finds the first one's answer missing and the
// pinger ends the connection; the session ends dropped, and everything is torn down once.
TEST_F(SessionInstantiatorTest, UnansweredPingsEndTheSession)
{
    Pinger_c::Timing timing;
    timing.period = 500;
    timing.replyWait = 500;
    timing.startPause = 0;
    Pinger_c::setFrameworkTiming(timing);
    PythonPeerProcess host(SessionHost, {"--port", "0", "--silent-pinger"});
    const int port = startHost(host);
    EXPECT_EQ(runAgainst(port), 0x1u);
    EXPECT_EQ(m_instantiator->stateFlags(), 0u);
    std::string line;
    EXPECT_TRUE(host.lineStartingWith("attached", line));
    EXPECT_TRUE(host.lineStartingWith("pinger 4", line));
}

} // namespace
