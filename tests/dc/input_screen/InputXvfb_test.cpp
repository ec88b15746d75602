// Input from a real X server (Xvfb): xdotool types into a window of a loose session and clicks
// in it; the events SDL reports go through the input handler to the display component, and the
// requests it sent are read back. The input source is the X server's first keyboard layout.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dc/DCObjectFactory.h"
#include "dc/DCTickSource.h"
#include "dc/GlobalData.h"
#include "dc/SDL/BatchEventPump.h"
#include "dc/SDL/EventHandlerSDL.h"
#include "dc/SDL/KeyboardMAC.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"
#include "dc/WndGfxImpl.h"
#include "dc/SessionData.h"
#include "jutl/SDL/UserEvents.h"
#include "tests/dc/support/DisplayClientFixture.h"
#include "tests/dc/support/InputDispatch.h"
#include "tests/dc/support/InputRequests.h"
#include "tests/support/Tools.h"
#include "tests/dc/support/VideoForTheProgram.h"

namespace {

constexpr Uint32 WaitLimitMs = 20000;

std::string inputName(int size = 500)
{
    std::vector<char> name(static_cast<std::size_t>(size) + 1, 'x');
    KeyboardMAC::getInputName(name.data(), size);
    return name.data();
}

// Writes the X server's keyboard rules property as the layout tools do.
void setRules(Display* display, const std::string& fields)
{
    const Atom rules = XInternAtom(display, "_XKB_RULES_NAMES", False);
    XChangeProperty(display, DefaultRootWindow(display), rules, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(fields.data()), static_cast<int>(fields.size()));
    XSync(display, False);
}

TEST(InputUnderXvfb, TheInputSourceIsTheServersFirstLayout)
{
    EXPECT_EQ(inputName(), "org.xkb.us") << "the server's own rules";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    setRules(display, std::string("evdev\0pc105\0de,us\0\0", 19));
    EXPECT_EQ(inputName(), "org.xkb.de");
    EXPECT_EQ(inputName(5), "org.");
    setRules(display, std::string("evdev\0pc105", 11));
    EXPECT_EQ(inputName(), "") << "no layout field";
    setRules(display, std::string("evdev\0pc105\0us\0\0", 16));
    XCloseDisplay(display);
}

// Runs a command of the X tools; the test fails when it does not succeed.
void run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class InputUnderXvfbSession : public DisplayClientFixture {
protected:
    void SetUp() override
    {
        shell.sessions[Session].loose = true;
        shell.sessions[Session].screen = DCRect{0, 0, 1023, 767};
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        RegisterSDLPresentationKinds();
        EventHandlerSDL::Initialize();
        host().i(-11).i(Session).i(0).i(100).i(200).i(300).i(1);
        serve();
        sent();
        window = SDL_CreateWindow("input", 100, 100, 200, 100, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        xWindow = xWindowOf(window);
        run("xdotool search --sync --name '^input$' >/dev/null");
        run("xdotool windowfocus --sync " + std::to_string(xWindow));
        // The focus and the window's first events, before anything is typed.
        waitFor([](const SDL_Event& event) {
            return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        });
        sent();
    }
    void TearDown() override
    {
        if (window != nullptr)
            SDL_DestroyWindow(window);
        client->release();
        client = CS_RCPtr<DisplayClient*>();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        RegisterDCPresentationDevice(DCPresentationDevice{});
    }

    static unsigned long xWindowOf(SDL_Window* sdlWindow)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(sdlWindow, &info)) << SDL_GetError();
        return static_cast<unsigned long>(info.info.x11.window);
    }

    // Hands SDL's events to the input handler until one passes the test (true), or the limit.
    template <class Until>
    bool waitFor(Until until)
    {
        const Uint32 start = SDL_GetTicks();
        SDL_Event event;
        while (SDL_GetTicks() - start < WaitLimitMs) {
            if (SDL_WaitEventTimeout(&event, 100) == 0)
                continue;
            hand(event);
            if (until(event))
                return true;
        }
        return false;
    }

    void hand(const SDL_Event& event)
    {
        handInputEvent(event);
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
            captured.push_back((SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE) != 0);
    }

    std::vector<std::string> requests()
    {
        HostReader reader = sent();
        return inputRequests(reader, client->tag(), std::nullopt);
    }

    SDL_Window* window = nullptr;
    unsigned long xWindow = 0;
    std::vector<bool> captured;
};

INSTANTIATE_TEST_SUITE_P(Whole, InputUnderXvfbSession, ::testing::Values(4096));

TEST_P(InputUnderXvfbSession, TypedKeysAndAClickReachTheHost)
{
    run("xdotool type a");
    run("xdotool key Return key ctrl+c key KP_1");
    run("xdotool mousemove 150 130 click 1");
    ASSERT_TRUE(waitFor([](const SDL_Event& event) { return event.type == SDL_MOUSEBUTTONUP; }));
    std::vector<std::string> lines = requests();
    std::vector<std::string> keys;
    std::vector<std::string> pointer;
    for (const std::string& line : lines)
        (line.rfind("key", 0) == 0 ? keys : pointer).push_back(line);
    // "a" comes as text; xdotool releases Control before C, and the C without it is no key; it
    // turns Num Lock on around the keypad digit, whose character comes as text.
    EXPECT_EQ(keys, (std::vector<std::string>{"key 1E41 0", "key 1E41 2", "key 1C0D 0", "key 1C0D 2", "key 1D11 0",
                                              "key 2E43 0", "key 1D11 2", "key 4590 0", "key 3100 4", "key 3100 6",
                                              "key 4590 2"}));
    ASSERT_GE(pointer.size(), 3u);
    const std::size_t n = pointer.size();
    EXPECT_EQ(pointer[n - 3], "pointer 150 130 00000001") << "a move to the click's place first";
    EXPECT_EQ(pointer[n - 2], "pointer 150 130 00000002");
    EXPECT_EQ(pointer[n - 1], "pointer 150 130 00000004");
    for (std::size_t i = 0; i + 2 < n; ++i)
        EXPECT_EQ(pointer[i].substr(pointer[i].size() - 8), "00000001") << pointer[i];
    EXPECT_EQ(captured, (std::vector<bool>{true, false})) << "loose sessions capture the pointer while pressed";
}

// The batch's clock: every reading is 30 ms after the one before, so the batch pumps SDL's events
// after each of its requests.
unsigned long long batchClock()
{
    static unsigned long long now = 0;
    return now += 30;
}

// Counts the focus gains SDL reports for host windows.
int countHostFocusGains(void* count, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
        WindowSDL::of(SDL_GetWindowFromID(event->window.windowID)) != nullptr)
        ++*static_cast<int*>(count);
    return 0;
}

TEST_P(InputUnderXvfbSession, AWindowShownAndActivatedInsideABatchSendsNoWindowRequests)
{
    const DCTickFunction previousClock = SetDCTickSource(&batchClock);
    writeShownAndActivatedWindowBatch();
    int focusGains = 0;
    SDL_AddEventWatch(&countHostFocusGains, &focusGains);
    serve();
    DCPumpBatchEvents();
    SDL_DelEventWatch(&countHostFocusGains, &focusGains);
    SetDCTickSource(previousClock);
    EXPECT_EQ(focusGains, 1) << "X gave the host window the focus";
    EXPECT_EQ(requests(), std::vector<std::string>{});
    EXPECT_EQ(GlobalData::findGlobalData()->findSessionData(Session)->getEventSource(), 0);

    // The user gives the focus back to the other window: that loss is the host's to hear of.
    run("xdotool windowfocus --sync " + std::to_string(xWindow));
    ASSERT_TRUE(waitFor([](const SDL_Event& event) {
        return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
               WindowSDL::of(SDL_GetWindowFromID(event.window.windowID)) != nullptr;
    }));
    EXPECT_EQ(requests(), std::vector<std::string>{"window 100 FFF8"});

    // The user gives it the focus again; then the focus moves to a tooltip-like host window under
    // the pointer, which the host is not told of.
    SDL_Window* hundred = static_cast<WindowSDL*>(client->getObjectModel()->findWindow(100))->getSDLWindow();
    const auto isHostFocusEvent = [hundred](Uint8 kind) {
        return [hundred, kind](const SDL_Event& event) {
            return event.type == SDL_WINDOWEVENT && event.window.event == kind &&
                   event.window.windowID == SDL_GetWindowID(hundred);
        };
    };
    run("xdotool windowfocus --sync " + std::to_string(xWindowOf(hundred)));
    ASSERT_TRUE(waitFor(isHostFocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
    EXPECT_EQ(requests(), (std::vector<std::string>{"window 100 FFF7", "window 100 FFFF"}));
    host().i(-53).i(101).i(0).i(0x8).i(0);
    host().i(-7).rect(400, 300, 60 - 400, 40 - 300);  // a 60 x 40 window at (400, 300)
    serve();
    auto* tooltip = static_cast<WindowSDL*>(client->getObjectModel()->findWindow(101));
    ASSERT_NE(tooltip, nullptr);
    tooltip->setVisible(true, false);
    tooltip->verifyVisible();
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(tooltip->getSDLWindow(), &x, &y);
    run("xdotool mousemove " + std::to_string(x + 5) + " " + std::to_string(y + 5));
    ASSERT_TRUE(waitFor([tooltip](const SDL_Event&) { return SDL_GetMouseFocus() == tooltip->getSDLWindow(); }));
    sent();
    run("xdotool windowfocus --sync " + std::to_string(xWindowOf(tooltip->getSDLWindow())));
    ASSERT_TRUE(waitFor(isHostFocusEvent(SDL_WINDOWEVENT_FOCUS_LOST)));
    EXPECT_EQ(requests(), std::vector<std::string>{});
}

// The screen's pixels in the area, as 0xRRGGBB, row by row (ImageMagick's import).
std::vector<std::uint32_t> screenPixels(int width, int height)
{
    const std::vector<unsigned char> rgb = toolOutput({"import", "-window", "root", "-crop",
                                                       std::to_string(width) + "x" + std::to_string(height) + "+0+0",
                                                       "+repage", "-depth", "8", "rgb:-"});
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back((std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return pixels;
}

TEST_P(InputUnderXvfbSession, AnExposedFramedRootWindowPresentsTheWholeStore)
{
    shell.sessions[Session].loose = false;
    shell.sessions[Session].framed = true;
    SessionData* state = GlobalData::findGlobalData()->findSessionData(Session);
    AbstractgfxBackingStore* store = state->getBackingStore();
    ASSERT_NE(dynamic_cast<gfxBackingStoreSDL*>(store), nullptr);
    const int width = static_cast<int>(store->getWidth());
    // Every pixel of the part looked at different, red first in memory.
    constexpr int Width = 240;
    constexpr int Height = 160;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            store->getBits()[y * width + x] = static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 8) |
                                              (static_cast<std::uint32_t>((x ^ y) & 0xFF) << 16);
    state->ProcessInvalidRect();
    SDL_Window* root = SDL_CreateWindow("root", 0, 0, width, static_cast<int>(store->getHeight()),
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    ASSERT_NE(root, nullptr) << SDL_GetError();
    shell.sessions[Session].root = root;
    SDL_ShowWindow(root);
    ASSERT_TRUE(waitFor([root](const SDL_Event& event) {
        return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED &&
               event.window.windowID == SDL_GetWindowID(root);
    }));
    const std::vector<std::uint32_t> pixels = screenPixels(Width, Height);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(Width * Height));
    int wrong = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            wrong += pixels[static_cast<std::size_t>(y * Width + x)] !=
                     ((static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) << 8) |
                      static_cast<std::uint32_t>((x ^ y) & 0xFF));
    EXPECT_EQ(wrong, 0);
    shell.sessions[Session].root = nullptr;
    SDL_DestroyWindow(root);
}

} // namespace
