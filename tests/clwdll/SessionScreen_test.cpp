// The session's displays on a real X server (run by the test clwdll.SessionScreenXvfb, which
// starts Xvfb with a 1440x900 screen and sets the root window's _NET_WORKAREA to 0, 25, 1440,
// 850): SDL's usable bounds reach the work area, the geometry is limited to the screen, and "-f"
// makes its window through code 0 on the main thread, inside the work area (also under a window
// manager, clwdll.SessionScreenUnderWindowManager). Skipped without a display.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// After gtest: X's headers define None and Bool.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clwdll/MAC/BaseWindowRequest.h"
#include "clwdll/Session_c.h"
#include "dc/SDL/WorkAreaPlacement.h"
#include "jutl/SDL/UserEvents.h"

namespace {

class SessionScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
            GTEST_SKIP() << "needs the X server of clwdll.SessionScreenXvfb";
        Session_c::init();
        // As the program installs it at start.
        SetBaseWindowFitter(&DCFitWindowIntoWorkArea);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            SetBaseWindowFitter(nullptr);
            Session_c::destroy();
        }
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

    // The whole display's size would reach below the work area: the window is fitted into it, and
    // the host hears of the size it got.
    CS_RCPtr<Session_c*> whole = sessionWith({"-f"});
    ASSERT_NE(whole->GetRootWindow(), nullptr);
    int x = -1;
    int y = -1;
    SDL_GetWindowPosition(whole->GetRootWindow(), &x, &y);
    SDL_GetWindowSize(whole->GetRootWindow(), &width, &height);
    EXPECT_EQ(std::vector<int>({x, y, width, height}), std::vector<int>({0, 25, 1440, 850}));
    tagClientCapabilities wholeRecord;
    whole->determineClientCapabilities("-f", &wholeRecord);
    EXPECT_EQ(wholeRecord.screenHeight, 850);
    whole->GetRootWindowRect(&rect);
    EXPECT_EQ(std::vector<long>({rect.left, rect.top, rect.right, rect.bottom}), std::vector<long>({0, 25, 1439, 874}));
}

} // namespace

namespace {

// The same under a window manager (openbox, started by clwdll.SessionScreenUnderWindowManager),
// which frames the window and names the work area itself.
class SessionScreenUnderWindowManager : public SessionScreen {
protected:
    void SetUp() override
    {
        SessionScreen::SetUp();
        if (IsSkipped())
            return;
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        // The work area is among the last things the window manager sets up.
        ASSERT_TRUE(waitFor([&] { return cardinals(DefaultRootWindow(m_display), "_NET_WORKAREA").size() >= 4; }))
            << "no window manager came, or it names no work area";
    }
    void TearDown() override
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
        SessionScreen::TearDown();
    }

    // A 32-bit property of the window as numbers; empty when it is not there.
    std::vector<long> cardinals(Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 64, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data != nullptr)
            XFree(data);
        return values;
    }

    // The window's frame on the screen (x, y, width, height), from the X server and the frame
    // extents the window manager published; empty until it has published them.
    std::vector<long> frameOf(Window window)
    {
        const std::vector<long> extents = cardinals(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        XWindowAttributes attributes;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (extents.size() != 4 || XGetWindowAttributes(m_display, window, &attributes) == 0 ||
            !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            return {};
        return {x - extents[0], y - extents[2], attributes.width + extents[0] + extents[1],
                attributes.height + extents[2] + extents[3]};
    }

    template <class Condition>
    static bool waitFor(Condition condition)
    {
        for (int waited = 0; waited < 20000; waited += 10) {
            if (condition())
                return true;
            SDL_Delay(10);
        }
        return false;
    }

    Display* m_display = nullptr;
};

TEST_F(SessionScreenUnderWindowManager, TheFramedWindowLiesInsideTheWorkArea)
{
    const std::vector<long> work = cardinals(DefaultRootWindow(m_display), "_NET_WORKAREA");
    CS_RCPtr<Session_c*> whole = sessionWith({"-f"});
    ASSERT_NE(whole->GetRootWindow(), nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(whole->GetRootWindow(), &info), SDL_TRUE);
    const Window window = info.info.x11.window;
    std::vector<long> frame;
    const bool inside = waitFor([&] {
        XSync(m_display, False);
        frame = frameOf(window);
        return frame.size() == 4 && frame[0] >= work[0] && frame[1] >= work[1] &&
               frame[0] + frame[2] <= work[0] + work[2] && frame[1] + frame[3] <= work[1] + work[3];
    });
    EXPECT_TRUE(inside) << "frame " << ::testing::PrintToString(frame) << " in the work area "
                        << ::testing::PrintToString(work);
}

} // namespace
