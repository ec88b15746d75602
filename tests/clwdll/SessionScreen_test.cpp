// The session's displays on a real X server (run by the test clwdll.SessionScreenXvfb, which
// starts Xvfb with a 1440x900 screen and sets the root window's _NET_WORKAREA to 0, 25, 1440,
// 850): SDL's usable bounds reach the work area, the geometry is limited to the screen, and "-f"
// makes its window through code 0 on the main thread. Skipped without a display.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "clwdll/Session_c.h"
#include "jutl/SDL/UserEvents.h"

namespace {

class SessionScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
            GTEST_SKIP() << "needs the X server of clwdll.SessionScreenXvfb";
        Session_c::init();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            Session_c::destroy();
    }

    static CS_RCPtr<Session_c*> sessionWith(std::vector<char const*> arguments)
    {
        CS_RCPtr<Session_c*> session(new Session_c());
        std::vector<char*> argv;
        for (char const* a : arguments)
            argv.push_back(const_cast<char*>(a));
        std::atomic<bool> done{false};
        bool made = false;
        // The window is made on the main thread, which this test thread stands for.
        std::thread asker([&] {
            made = session->CreateBaseWindow(argv.data(), static_cast<int>(argv.size()), UTL_String(L"session"));
            done = true;
        });
        SDL_Event event;
        while (!done) {
            if (SDL_WaitEventTimeout(&event, 10))
                VL_ServiceSessionComponentEvent(event);
        }
        asker.join();
        EXPECT_TRUE(made);
        return session;
    }
};

TEST_F(SessionScreen, UsableBoundsGeometryAndTheFramedWindow)
{
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    EXPECT_EQ(usable.y, 25);
    EXPECT_EQ(usable.h, 850);

    CS_RCPtr<Session_c*> loose = sessionWith({"-l"});
    tagClientCapabilities record;
    loose->determineClientCapabilities("", &record);
    EXPECT_EQ(record.screenWidth, 1440);
    EXPECT_EQ(record.screenHeight, 900);
    EXPECT_EQ(std::vector<std::int64_t>(record.workArea, record.workArea + 4),
              (std::vector<std::int64_t>{0, 25, 1440, 875}));

    CS_RCPtr<Session_c*> large = sessionWith({"-l", "-geometry", "5000x5000"});
    DCRect rect;
    large->GetRootWindowRect(&rect);
    EXPECT_EQ(rect.right, 1439);
    EXPECT_EQ(rect.bottom, 899);

    CS_RCPtr<Session_c*> framed = sessionWith({"-f", "-geometry", "800x600"});
    ASSERT_NE(framed->GetRootWindow(), nullptr);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(framed->GetRootWindow(), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    tagClientCapabilities framedRecord;
    framed->determineClientCapabilities("-f", &framedRecord);
    EXPECT_EQ(framedRecord.screenWidth, 800);
    EXPECT_EQ(framedRecord.workArea[3], 600);
    EXPECT_EQ(framed->GetVirtualDesktopWidth(), 800);
}

} // namespace
