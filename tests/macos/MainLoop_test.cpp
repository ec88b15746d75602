// What the main loop does with each kind of event.

#include "app/macos/MainLoop.h"
#include "app/macos/ProgramStart.h"
#include "jutl/SDL/UserEvents.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace {

// The handler slots hold plain functions that cannot carry state, so they record into this global.
// It is cleared before each test of the fixture and before each case of the tables that compare
// it.
std::vector<std::string> g_handled;

void keyEvent(SDL_Event const&) { g_handled.push_back("key"); }
void mouseEvent(SDL_Event const&) { g_handled.push_back("mouse"); }
void windowEvent(SDL_Event const&) { g_handled.push_back("window"); }
void displayEvent(SDL_Event const&) { g_handled.push_back("display"); }
void screensEvent(SDL_Event const&) { g_handled.push_back("screens"); }

constexpr EventHandlerSlots RecordingSlots{nullptr, keyEvent, mouseEvent, windowEvent, displayEvent, screensEvent};

// The rest of the event is zeroed. The type comes in as an int because the component event ids are
// ints, while SDL stores a Uint32.
SDL_Event userEvent(int type, Sint32 code)
{
    SDL_Event event{};
    event.type = static_cast<Uint32>(type);
    event.user.code = code;
    return event;
}

SDL_Event plainEvent(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

class MainLoopTest : public ::testing::Test {
protected:
    // The component event types must be registered before the tests build events from their ids.
    // Once per suite is enough.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    void SetUp() override { g_handled.clear(); }

    int m_starts = 0;
    const char* m_argv[2] = {"/bin/client", nullptr};
    // Declared after m_starts and m_argv, since the callback counts in the one and the loop is
    // given the other.
    MainLoop m_loop{[this](int argc, char** argv) {
                        ++m_starts;
                        EXPECT_GE(argc, 1);
                        EXPECT_NE(argv, nullptr);
                    },
                    1, const_cast<char**>(m_argv), RecordingSlots};
};

TEST_F(MainLoopTest, OnlyTheApplicationEventOfCodeZeroStartsTheSession)
{
    // An application event with another code is still dispatched with true, so it neither starts a
    // session nor ends the loop.
    EXPECT_TRUE(m_loop.dispatch(userEvent(ApplicationComponentEventId, 1)));
    EXPECT_EQ(m_starts, 0);
    EXPECT_TRUE(m_loop.dispatch(userEvent(ApplicationComponentEventId, 0)));
    EXPECT_EQ(m_starts, 1);
}

TEST_F(MainLoopTest, EventsReachTheirHandlersAndQuitEndsTheLoop)
{
    struct Case {
        SDL_Event event;
        const char* handler;
    };
    // A null handler marks an event that none of the recording handlers may see. Dispatch returns
    // true for these as well; among the events here only SDL_QUIT makes it return false.
    const Case cases[] = {
        {plainEvent(SDL_KEYDOWN), "key"},         {plainEvent(SDL_KEYUP), "key"},
        {plainEvent(SDL_TEXTEDITING), "key"},     {plainEvent(SDL_TEXTINPUT), "key"},
        {plainEvent(SDL_MOUSEMOTION), "mouse"},   {plainEvent(SDL_MOUSEBUTTONDOWN), "mouse"},
        {plainEvent(SDL_MOUSEBUTTONUP), "mouse"}, {plainEvent(SDL_MOUSEWHEEL), "mouse"},
        {plainEvent(SDL_WINDOWEVENT), "window"},  {userEvent(DisplayComponentEventId, 0), "display"},
        {plainEvent(SDL_DISPLAYEVENT), "screens"},
        {plainEvent(SDL_CLIPBOARDUPDATE), nullptr}, {userEvent(SessionComponentEventId, 6), nullptr},
        {userEvent(SessionComponentEventId, 1), nullptr},
    };
    for (const auto& c : cases) {
        g_handled.clear();
        EXPECT_TRUE(m_loop.dispatch(c.event));
        EXPECT_EQ(g_handled, c.handler ? std::vector<std::string>{c.handler} : std::vector<std::string>{})
            << c.event.type;
    }
    EXPECT_FALSE(m_loop.dispatch(plainEvent(SDL_QUIT)));
}

// An event source that plays a script: Failed is a failed wait, TimedOut a wait that ran its bound
// without an event, any other entry an event of that type; an empty script times out for ever, as
// a wait whose wake-up never comes. The bounds and pauses the wait asks for are recorded instead
// of waited and slept; the pending check turns true (a signal's quit) before the wait numbered
// quitBeforeWait.
constexpr Uint32 Failed = 0;
// Above SDL_LASTEVENT, so it cannot be mistaken for a real event type.
constexpr Uint32 TimedOut = 0xFFFFFFFF;

// The cases fill this with braces in member order: script, pauses, bounds. quitBeforeWait then
// keeps its 0 unless the test sets it.
struct ScriptedWait {
    std::deque<Uint32> script;
    std::vector<long> pauses;
    std::vector<int> bounds;
    size_t quitBeforeWait = 0;  // 0: never

    // The three functions capture this object, so it has to outlive the loop that is given the
    // result.
    EventWait wait()
    {
        return EventWait(
            [this](SDL_Event* event, int timeoutMs) {
                // Recorded before the script is looked at, so bounds.size() is the number of waits
                // made so far, timeouts and failures included.
                bounds.push_back(timeoutMs);
                if (script.empty())
                    return 0;
                const Uint32 type = script.front();
                script.pop_front();
                if (type == Failed)
                    return -1;
                if (type == TimedOut)
                    return 0;
                *event = plainEvent(type);
                return 1;
            },
            [this](std::chrono::milliseconds pause) { pauses.push_back(static_cast<long>(pause.count())); },
            [this](SDL_Event* event) {
                // The coming wait has the number bounds.size() + 1. With quitBeforeWait 4 the
                // check stays false until three waits are recorded, then delivers the quit.
                if (quitBeforeWait == 0 || bounds.size() + 1 < quitBeforeWait)
                    return false;
                *event = plainEvent(SDL_QUIT);
                return true;
            });
    }
};

TEST(MainLoopWait, FailedWaitsBackOffAndTheLoopEndsAfterTenInARow)
{
    struct Case {
        const char* name;
        std::deque<Uint32> script;
        bool quits;
        std::vector<long> pauses;
        std::vector<std::string> handled;
    };
    // Nine failures are one short of the limit. Two such runs with an event or a timeout between
    // them make eighteen failures, yet the loop must go on to the quit.
    const std::deque<Uint32> nine(9, Failed);
    std::deque<Uint32> nineEachSide = nine;
    nineEachSide.push_back(SDL_KEYDOWN);
    nineEachSide.insert(nineEachSide.end(), nine.begin(), nine.end());
    nineEachSide.push_back(SDL_QUIT);
    std::deque<Uint32> nineAroundABound = nine;
    nineAroundABound.push_back(TimedOut);
    nineAroundABound.insert(nineAroundABound.end(), nine.begin(), nine.end());
    nineAroundABound.push_back(SDL_QUIT);
    // The pause doubles from 10 ms to 640 ms and then stays at 1000 ms. There are nine pauses for
    // ten failures, because the tenth ends the loop without one.
    const std::vector<long> ninePauses{10, 20, 40, 80, 160, 320, 640, 1000, 1000};
    std::vector<long> twiceNine = ninePauses;
    twiceNine.insert(twiceNine.end(), ninePauses.begin(), ninePauses.end());
    // In the passing failure the pauses are 10 and 20, the mouse event resets the count, and the
    // next failure starts at 10 again.
    const Case cases[] = {
        {"a lasting failure", std::deque<Uint32>(10, Failed), false, ninePauses, {}},
        {"a passing failure", {Failed, Failed, SDL_MOUSEMOTION, Failed, SDL_QUIT}, true, {10, 20, 10}, {"mouse"}},
        {"an event resets the count", nineEachSide, true, twiceNine, {"key"}},
        {"a wait that ran its bound resets the count", nineAroundABound, true, twiceNine, {}},
        {"events after a lasting failure are not reached",
         {Failed, Failed, Failed, Failed, Failed, Failed, Failed, Failed, Failed, Failed, SDL_KEYDOWN}, false,
         ninePauses, {}},
    };
    for (const auto& c : cases) {
        g_handled.clear();
        ScriptedWait scripted{c.script, {}, {}};
        const char* argv[2] = {"/bin/client", nullptr};
        MainLoop loop([](int, char**) {}, 1, const_cast<char**>(argv), RecordingSlots, scripted.wait());
        // run() gives true when a quit ended the loop and false when the failures did.
        EXPECT_EQ(loop.run(), c.quits) << c.name;
        EXPECT_EQ(scripted.pauses, c.pauses) << c.name;
        EXPECT_EQ(g_handled, c.handled) << c.name;
    }
}

// The loop never waits without a bound: a wake-up that never comes (SDL's, aimed at a window that
// another X client destroyed) costs one bound, after which the loop looks again at its queue and
// at what it waits for besides (a signal's quit).
TEST(MainLoopWait, EveryWaitHasItsBoundAndWhatTheLoopAwaitsIsLookedAtAfterEach)
{
    struct Case {
        const char* name;
        std::deque<Uint32> script;
        size_t quitBeforeWait;
        size_t waits;
        std::vector<std::string> handled;
    };
    // In the first case three waits time out and the quit is found before the fourth. A quit
    // before the first wait leaves the scripted key event untouched, with no wait made. In the
    // last case the mouse event, the timeout and the key use up three waits.
    const Case cases[] = {
        {"a quit that comes while no wake-up does", {}, 4, 3, {}},
        {"work queued while the wake-up went astray", {TimedOut, TimedOut, SDL_KEYDOWN, TimedOut, SDL_QUIT}, 0, 5,
         {"key"}},
        {"a quit before the first wait", {SDL_KEYDOWN}, 1, 0, {}},
        {"a quit after events", {SDL_MOUSEMOTION, TimedOut, SDL_KEYDOWN}, 4, 3, {"mouse", "key"}},
    };
    for (const auto& c : cases) {
        g_handled.clear();
        ScriptedWait scripted{c.script, {}, {}};
        scripted.quitBeforeWait = c.quitBeforeWait;
        const char* argv[2] = {"/bin/client", nullptr};
        MainLoop loop([](int, char**) {}, 1, const_cast<char**>(argv), RecordingSlots, scripted.wait());
        EXPECT_TRUE(loop.run()) << c.name;
        // Comparing with a list of equal bounds checks two things at once: how many waits were
        // made and that each was given the bound.
        EXPECT_EQ(scripted.bounds, std::vector<int>(c.waits, static_cast<int>(EventWait::Bound.count()))) << c.name;
        // A wait that ran out is no failure, so it must not cause a back-off pause.
        EXPECT_TRUE(scripted.pauses.empty()) << c.name;
        EXPECT_EQ(g_handled, c.handled) << c.name;
    }
    // The bound is also the longest a quit can go unnoticed when no wake-up comes, so it is held
    // to one second.
    EXPECT_LE(EventWait::Bound, std::chrono::milliseconds(1000));
}

// The loop's hidden wake-up window keeps SDL from quitting when the last of the program's windows
// is asked to close; the loop does it instead, whoever takes the close request from the queue.
TEST(MainLoopLastWindow, AskingTheLastWindowToCloseQuitsAsSdlWould)
{
    struct Case {
        const char* name;
        int windows;
        const char* hint;
        bool loopTakesTheClose;  // else another consumer (a display batch's pump) takes it
        bool quits;
    };
    const Case cases[] = {
        {"the only window", 1, nullptr, true, true},
        {"the only window, its close taken elsewhere", 1, nullptr, false, true},
        {"one of two windows", 2, nullptr, true, false},
        {"the only window, the hint says no", 1, "0", true, false},
    };
    // The dummy driver needs no display. The hint has to be set before the video subsystem starts,
    // as the driver is chosen then.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const auto& c : cases) {
        // Hints outlast a pass of the loop, so the "0" of one case must not reach another.
        SDL_ResetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
        if (c.hint != nullptr)
            SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, c.hint);
        const char* argv[2] = {"/bin/client", nullptr};
        MainLoop loop([](int, char**) {}, 1, const_cast<char**>(argv), RecordingSlots);
        std::vector<SDL_Window*> windows;
        for (int i = 0; i < c.windows; ++i)
            windows.push_back(SDL_CreateWindow("w", 0, 0, 8, 8, SDL_WINDOW_SHOWN));
        // Creating windows queues window events of its own. They are flushed so that the fetch
        // below gets the close request and not one of those.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event close = plainEvent(SDL_WINDOWEVENT);
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(windows.front());
        ASSERT_EQ(SDL_PushEvent(&close), 1);
        SDL_Event taken{};
        ASSERT_EQ(SDL_PeepEvents(&taken, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 1);
        // The close has left the queue in each case. Where another consumer took it, the loop is
        // handed only an unrelated event and must still notice that the last window was asked to
        // close.
        EXPECT_TRUE(loop.dispatch(c.loopTakesTheClose ? taken : plainEvent(SDL_CLIPBOARDUPDATE))) << c.name;
        // The quit is expected as an event in the queue; the dispatch above still returns true.
        EXPECT_EQ(SDL_HasEvent(SDL_QUIT), c.quits ? SDL_TRUE : SDL_FALSE) << c.name;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Window* window : windows)
            SDL_DestroyWindow(window);
    }
    SDL_ResetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ProgramStart, OnlyARequestedHeadlessDriverIsAcceptable)
{
    struct Case {
        const char* current;
        const char* requested;
        bool acceptable;
    };
    // A headless driver passes only if it was requested by name, in either case of letters:
    // "dummy" with "DUMMY" is fine, "offscreen" with "x11" is not. A driver with a real display
    // passes even if another was requested, and having no driver fails.
    const Case cases[] = {
        {"x11", nullptr, true},           {"wayland", "x11", true},          {"offscreen", nullptr, false},
        {"dummy", nullptr, false},        {"offscreen", "offscreen", true},  {"dummy", "DUMMY", true},
        {"offscreen", "x11", false},      {nullptr, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoDriverAcceptable(c.current, c.requested), c.acceptable)
            << (c.current ? c.current : "null") << " / " << (c.requested ? c.requested : "null");
}

} // namespace
