// Host windows of a loose session on a real X server (Xvfb, no window manager): the display
// component runs the host's batch, and each window becomes an X window of exactly the host's
// place and size (xwininfo) whose pixels on the screen (import) are what the host drew.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/WndGfxImpl.h"
#include "jutl/SDL/UserEvents.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/InputDispatch.h"
#include "tests/dc/support/ScreenPixels.h"
#include "tests/support/Tools.h"
#include "tests/dc/support/VideoForTheProgram.h"

namespace {

constexpr Uint32 WaitLimitMs = 10000;

// A host window: its place and size, a background colour and an inner rectangle of another
// (inclusive, window coordinates). Host colours are 0x00BBGGRR.
struct HostWindow {
    int id;
    int x, y, width, height;
    unsigned int background;
    unsigned int inner;
    int left, top, right, bottom;

    // The colour the screen must show at (column, row) of the window, as 0xRRGGBB.
    std::uint32_t expected(int column, int row) const
    {
        const unsigned int c = column >= left && column <= right && row >= top && row <= bottom ? inner : background;
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
};

// What xwininfo reports of an X window: "Absolute upper-left X", "Width", ... as numbers.
std::map<std::string, int> xwininfo(unsigned long xWindow)
{
    const std::vector<unsigned char> out = toolOutput({"xwininfo", "-id", std::to_string(xWindow)});
    std::istringstream lines(std::string(out.begin(), out.end()));
    std::map<std::string, int> fields;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::size_t start = line.find_first_not_of(' ');
        try {
            fields[line.substr(start, colon - start)] = std::stoi(line.substr(colon + 1));
        } catch (const std::exception&) {
            // Not a number: not a field of the geometry.
        }
    }
    return fields;
}

class LooseWindowsUnderXvfb : public DisplayClientFixture {
protected:
    void SetUp() override
    {
        shell.sessions[Session].loose = true;
        shell.sessions[Session].screen = DCRect{0, 0, 1023, 767};
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        RegisterSDLPresentationKinds();
        host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
        serve();
    }
    void TearDown() override
    {
        client->release();
        client = CS_RCPtr<DisplayClient*>();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The window, its own surface (the window id + 100) bound to it, shown, and its two fills.
    void draw(const HostWindow& w)
    {
        constexpr int TakesFocus = 0x4;
        const int surface = w.id + 100;
        host().i(-53).i(w.id).i(0).i(TakesFocus).i(0);
        // The rect code of -7 carries the width and height as differences from x and y.
        host().i(-7).rect(w.x, w.y, w.width - w.x, w.height - w.y);
        host().i(-54).i(surface).p64(w.width).p64(w.height).i(24).i(-9).i(-4).b(1).b(0);
        host().i(-22).i(surface).i(-16).i(static_cast<int>(w.background)).i(-41).rect(0, 0, w.width - 1, w.height - 1);
        host().i(-16).i(static_cast<int>(w.inner)).i(-41).rect(w.left, w.top, w.right - w.left, w.bottom - w.top);
    }

    unsigned long xWindowOf(int id)
    {
        auto* window = static_cast<WindowSDL*>(client->getObjectModel()->findWindow(static_cast<unsigned long>(id)));
        if (window == nullptr || window->getSDLWindow() == nullptr)
            return 0;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window->getSDLWindow(), &info)) << SDL_GetError();
        return static_cast<unsigned long>(info.info.x11.window);
    }

    // Hands SDL's events to the handlers, as the main loop does, until the screen shows every
    // window as expected (true) or the limit passes.
    bool shownAsDrawn(const std::vector<HostWindow>& windows)
    {
        const Uint32 start = SDL_GetTicks();
        while (SDL_GetTicks() - start < WaitLimitMs) {
            SDL_Event event;
            while (SDL_WaitEventTimeout(&event, 50) == 1)
                handInputEvent(event);
            bool all = true;
            for (const HostWindow& w : windows)
                all = all && screenPixels(SDL_Rect{w.x, w.y, w.width, w.height}) == expectedPixels(w);
            if (all)
                return true;
        }
        return false;
    }

    static std::vector<std::uint32_t> expectedPixels(const HostWindow& w)
    {
        std::vector<std::uint32_t> pixels;
        for (int row = 0; row < w.height; ++row)
            for (int column = 0; column < w.width; ++column)
                pixels.push_back(w.expected(column, row));
        return pixels;
    }
};

INSTANTIATE_TEST_SUITE_P(Whole, LooseWindowsUnderXvfb, ::testing::Values(4096));

// The second window lies where its x exceeds its width and its y its height.
TEST_P(LooseWindowsUnderXvfb, HostWindowsTakeTheirPlaceAndSizeAndShowWhatTheHostDrew)
{
    const std::vector<HostWindow> windows = {
        {21, 10, 6, 176, 136, 0x00336699, 0x000000FF, 10, 10, 49, 29},
        {22, 300, 40, 120, 90, 0x0000FF00, 0x00FF0000, 100, 70, 119, 89},
    };
    host().i(-43).i(0).i(-58).i(1).i(-55).i(1).i(-23).i(1);
    for (const HostWindow& w : windows)
        draw(w);
    host().i(-44);
    EXPECT_EQ(serve(), "");
    for (const HostWindow& w : windows) {
        const unsigned long xWindow = xWindowOf(w.id);
        ASSERT_NE(xWindow, 0u) << w.id;
        const std::map<std::string, int> geometry = xwininfo(xWindow);
        EXPECT_EQ(geometry.at("Absolute upper-left X"), w.x) << w.id;
        EXPECT_EQ(geometry.at("Absolute upper-left Y"), w.y) << w.id;
        EXPECT_EQ(geometry.at("Width"), w.width) << w.id;
        EXPECT_EQ(geometry.at("Height"), w.height) << w.id;
    }
    EXPECT_TRUE(shownAsDrawn(windows));
}

// Four windows that the host shows and activates one after the other: X may deliver the focus
// changes after the frames around them, and still the host hears of no focus gained or lost,
// since nobody but the host moved it.
TEST_P(LooseWindowsUnderXvfb, TheHostsOwnShowingAndActivatingReportNoFocusChange)
{
    host().i(-43).i(0).i(-58).i(1).i(-55).i(1).i(-23).i(1);
    for (int i = 0; i < 4; ++i) {
        draw(HostWindow{31 + i, 20 + 150 * i, 30, 120, 90, 0x00336699, 0x000000FF, 10, 10, 49, 29});
        host().i(-63);
    }
    host().i(-44);
    EXPECT_EQ(serve(), "");
    auto* last = static_cast<WindowSDL*>(client->getObjectModel()->findWindow(34));
    ASSERT_NE(last, nullptr);
    // Until the focus rests on the last window, then half a second more for late events.
    Uint32 settled = 0;
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < WaitLimitMs && (settled == 0 || SDL_GetTicks() - settled < 500)) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 20) == 1)
            handInputEvent(event);
        if (settled == 0 && SDL_GetKeyboardFocus() == last->getSDLWindow())
            settled = SDL_GetTicks();
    }
    EXPECT_NE(settled, 0u) << "the last window took the focus";
    HostReader reader = sent();
    EXPECT_TRUE(reader.atEnd()) << reader.remaining() << " bytes of requests to the host";
}

} // namespace
