// What the main loop does with each kind of event.

#include "app/macos/MainLoop.h"
#include "app/macos/ProgramStart.h"
#include "jutl/SDL/UserEvents.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_handled;

void keyEvent(SDL_Event const&) { g_handled.push_back("key"); }
void mouseEvent(SDL_Event const&) { g_handled.push_back("mouse"); }
void windowEvent(SDL_Event const&) { g_handled.push_back("window"); }
void displayEvent(SDL_Event const&) { g_handled.push_back("display"); }
void screensEvent(SDL_Event const&) { g_handled.push_back("screens"); }

constexpr EventHandlerSlots RecordingSlots{nullptr, keyEvent, mouseEvent, windowEvent, displayEvent, screensEvent};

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
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    void SetUp() override { g_handled.clear(); }

    int m_starts = 0;
    const char* m_argv[2] = {"/bin/client", nullptr};
    MainLoop m_loop{[this](int argc, char** argv) {
                        ++m_starts;
                        EXPECT_GE(argc, 1);
                        EXPECT_NE(argv, nullptr);
                    },
                    1, const_cast<char**>(m_argv), RecordingSlots};
};

TEST_F(MainLoopTest, OnlyTheApplicationEventOfCodeZeroStartsTheSession)
{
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

TEST(ProgramStart, OnlyARequestedHeadlessDriverIsAcceptable)
{
    struct Case {
        const char* current;
        const char* requested;
        bool acceptable;
    };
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
