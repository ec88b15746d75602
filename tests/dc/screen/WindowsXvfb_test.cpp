// Host windows on a real X display (Xvfb, no window manager): the screen's pixels, taken with
// ImageMagick's import, are the backing store's; the X stacking order (XQueryTree) follows the
// host's after each change; the outline overlay frames the host's rectangle above every window.

#include "dc/GlobalData.h"
#include "dc/SDL/LayeredScreenOverlay.h"
#include "dc/SDL/NativeWindow.h"
#include "dc/SDL/NativeX11.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/ZManagerSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/ScreenPixels.h"
#include "tests/dc/support/VideoForTheProgram.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace {

constexpr unsigned int Session = 4;
constexpr int StoreWidth = 160;
constexpr int StoreHeight = 120;

class WindowsXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
        shell.sessions[Session].screen = DCRect{0, 0, StoreWidth, StoreHeight};
        shell.sessions[Session].loose = true;
        state = registry->getSessionData(Session);
        store = new gfxBackingStoreSDL();
        state->setBackingStore(store);
        ASSERT_TRUE(store->createBackingStore(StoreWidth, StoreHeight, Session, true));
        // Every pixel different, red first in memory, alpha 0.
        for (int y = 0; y < StoreHeight; ++y)
            for (int x = 0; x < StoreWidth; ++x)
                store->getBits()[y * StoreWidth + x] = static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 8) |
                                                       (static_cast<std::uint32_t>(x ^ y) << 16);
    }
    void TearDown() override
    {
        windows.clear();
        registry->removeSessionData(Session);
        GlobalData::release(registry);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The store's pixel as 0xRRGGBB.
    std::uint32_t stored(int x, int y) const
    {
        const std::uint32_t p = store->getBits()[y * StoreWidth + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
    WindowSDL* shownWindow(int id, int x, int y, int width, int height)
    {
        auto window = std::make_unique<WindowSDL>();
        window->init(Session);
        window->setBounds(x, y, width, height);
        window->create(id, nullptr, 1, 0x4, 0);
        window->setVisible(true, false);
        window->verifyVisible();
        map.add(static_cast<unsigned long>(id), window.get());
        windows.push_back(std::move(window));
        return windows.back().get();
    }
    // The given windows' ids from the top of the X stack down.
    std::vector<int> xStackTopDown()
    {
        NativeX11Window first;
        EXPECT_TRUE(nativeX11Window(windows.front()->getSDLWindow(), &first));
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(first.display, DefaultRootWindow(first.display), &root, &parent, &children, &count);
        std::vector<int> order;
        for (unsigned int i = count; i-- > 0;)
            for (const auto& window : windows) {
                NativeX11Window native;
                if (nativeX11Window(window->getSDLWindow(), &native) && native.window == children[i])
                    order.push_back(window->getWindowId());
            }
        XFree(children);
        return order;
    }

    FakeRootWindowAccess shell;
    GlobalData* registry = nullptr;
    SessionData* state = nullptr;
    gfxBackingStoreSDL* store = nullptr;
    DCWindowMap map;
    std::vector<std::unique_ptr<WindowSDL>> windows;
};

TEST_F(WindowsXvfb, TheScreenShowsTheStoreFramedAndUnderLooseWindows)
{
    // Framed: the invalid box reaches the root window.
    shell.sessions[Session].loose = false;
    SDL_Window* root = SDL_CreateWindow("root", 0, 0, StoreWidth, StoreHeight, SDL_WINDOW_BORDERLESS);
    ASSERT_NE(root, nullptr) << SDL_GetError();
    shell.sessions[Session].root = root;
    state->ProcessInvalidRect();
    std::vector<std::uint32_t> pixels = screenPixels(SDL_Rect{0, 0, StoreWidth, StoreHeight});
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(StoreWidth * StoreHeight));
    int wrong = 0;
    for (int y = 0; y < StoreHeight; ++y)
        for (int x = 0; x < StoreWidth; ++x)
            wrong += pixels[y * StoreWidth + x] != stored(x, y);
    EXPECT_EQ(wrong, 0) << "framed session";
    shell.sessions[Session].root = nullptr;
    SDL_DestroyWindow(root);

    // Loose: each window shows the part of the store under it, columns off the store's left
    // edge from view column -x on, and nothing of the store past its bottom edge.
    shell.sessions[Session].loose = true;
    struct Case {
        SDL_Rect bounds;
        SDL_Rect onStore; // screen pixels that show the store
    };
    const Case cases[] = {
        {{100, 60, 40, 30}, {100, 60, 40, 30}},
        {{-10, 20, 30, 20}, {0, 20, 20, 20}},
        {{40, 100, 30, 40}, {40, 100, 30, 20}},
    };
    int id = 1;
    for (const Case& c : cases) {
        WindowSDL* window = shownWindow(id++, c.bounds.x, c.bounds.y, c.bounds.w, c.bounds.h);
        store->refreshWindow(window->getSDLWindow());
        EXPECT_FALSE(window->isRedrawPending());
        pixels = screenPixels(c.onStore);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.onStore.w * c.onStore.h));
        wrong = 0;
        for (int y = 0; y < c.onStore.h; ++y)
            for (int x = 0; x < c.onStore.w; ++x)
                wrong += pixels[y * c.onStore.w + x] != stored(c.onStore.x + x, c.onStore.y + y);
        EXPECT_EQ(wrong, 0) << "window at " << c.bounds.x << "," << c.bounds.y;
        windows.clear();
        map.clear();
    }
}

TEST_F(WindowsXvfb, ASessionShownInAnotherProgramsWindowDrawsIntoIt)
{
    // The other program's window, made over a connection of its own.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window host = XCreateSimpleWindow(other, DefaultRootWindow(other), 300, 200, 64, 48, 0, 0, 0xFFFFFF);
    XMapWindow(other, host);
    XSync(other, False);
    shell.sessions[Session].loose = false;

    // An id the server does not know draws nowhere and ends nothing.
    shell.sessions[Session].embedding = 0x1FFFFFF0;
    state->ProcessInvalidRect();
    shell.sessions[Session].embedding = host;
    const DCRect box{0, 0, 64, 48};
    state->AddInvalidRect(&box);
    state->ProcessInvalidRect();
    const std::vector<std::uint32_t> pixels = screenPixels(SDL_Rect{300, 200, 64, 48});
    ASSERT_EQ(pixels.size(), 64u * 48u);
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            wrong += pixels[y * 64 + x] != stored(x, y);
    EXPECT_EQ(wrong, 0);

    registry->removeSessionData(Session); // the store lets go of the window, which stays
    XWindowAttributes attributes;
    EXPECT_NE(XGetWindowAttributes(other, host, &attributes), 0);
    XDestroyWindow(other, host);
    XCloseDisplay(other);
    state = registry->getSessionData(Session);
}

TEST_F(WindowsXvfb, TheXStackFollowsTheHostsOrder)
{
    shownWindow(1, 10, 10, 50, 40);
    shownWindow(2, 20, 20, 50, 40);
    shownWindow(3, 30, 30, 50, 40);
    ZManagerSDL keeper;
    keeper.init(Session, &map);
    for (unsigned long id : {1ul, 2ul, 3ul})
        keeper.manageWindow(id);
    const std::vector<std::vector<unsigned long>> orders = {{2, 3, 1}, {3, 1, 2}, {1, 2, 3}, {3, 2, 1}};
    for (const auto& order : orders) {
        keeper.setStackOrder(order.data(), static_cast<int>(order.size()));
        keeper.syncStackOrder();
        EXPECT_EQ(xStackTopDown(), std::vector<int>(order.begin(), order.end()));
    }
    // A raise, and a hidden window left where it is.
    keeper.raiseWindow(2);
    keeper.syncStackOrder();
    EXPECT_EQ(xStackTopDown(), (std::vector<int>{2, 3, 1}));
    windows[0]->setVisible(false, false);
    keeper.raiseWindow(1);
    keeper.syncStackOrder();
    EXPECT_EQ(xStackTopDown(), (std::vector<int>{2, 3, 1})) << "hidden windows are not restacked";
}

// X carries a window size in 16 bits and ends the program over a size whose low 16 bits are 0;
// such host sizes reach X as the largest side SDL makes. X's own geometry is the oracle.
TEST_F(WindowsXvfb, HostSizesOfWholeMultiplesOf65536LeaveTheProgramRunning)
{
    WindowSDL* window = shownWindow(1, 10, 10, 50, 40);
    NativeX11Window native;
    ASSERT_TRUE(nativeX11Window(window->getSDLWindow(), &native));
    const auto xSize = [&](Window x) {
        XSync(native.display, False);
        XWindowAttributes attributes;
        EXPECT_NE(XGetWindowAttributes(native.display, x, &attributes), 0);
        return SDL_Point{attributes.width, attributes.height};
    };
    window->setBounds(10, 10, 65536, 40);
    SDL_Point size = xSize(native.window);
    EXPECT_EQ(size.x, NativeLargestSide);
    EXPECT_EQ(size.y, 40);
    window->setBounds(10, 10, 50, 131072);
    size = xSize(native.window);
    EXPECT_EQ(size.x, 50);
    EXPECT_EQ(size.y, NativeLargestSide);

    // A window made at such a size is made at the largest side, not refused.
    auto made = std::make_unique<WindowSDL>();
    made->init(Session);
    made->setBounds(0, 0, 65536, 30);
    made->create(2, nullptr, 1, 0x4, 0);
    ASSERT_NE(made->getSDLWindow(), nullptr) << SDL_GetError();
    NativeX11Window madeNative;
    ASSERT_TRUE(nativeX11Window(made->getSDLWindow(), &madeNative));
    EXPECT_EQ(xSize(madeNative.window).x, NativeLargestSide);

    // The outline's top bar is as wide as the host's rectangle.
    VL_LayeredView outline(0, 0, 150);
    outline.drawRect(0, 0, 65536, 65536);
    NativeX11Window top;
    ASSERT_TRUE(nativeX11Window(outline.bars()[0], &top));
    EXPECT_EQ(xSize(top.window).x, NativeLargestSide);
}

TEST(OverlayXvfb, FourBarsFrameTheOutlineAboveTheWindows)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* backdrop = SDL_CreateWindow("backdrop", 0, 0, 200, 150, SDL_WINDOW_BORDERLESS);
    ASSERT_NE(backdrop, nullptr) << SDL_GetError();
    auto paintWhite = [&] {
        SDL_Surface* surface = SDL_GetWindowSurface(backdrop);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF));
        SDL_UpdateWindowSurface(backdrop);
    };
    paintWhite();
    SDLScreenOverlay overlay;
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    // The whole first display, and rectangles in its coordinates with y from its bottom edge.
    DCLayeredScreenWindow* layered = overlay.createScreenLayeredWindow(0, 0, display.w, display.h);
    ASSERT_NE(layered, nullptr);
    const SDL_Rect outlines[] = {{20, 30, 100, 60}, {50, 10, 40, 120}};
    for (const SDL_Rect& outline : outlines) {
        overlay.drawLayeredScreenRect(layered, outline.x, display.h - outline.y - outline.h, outline.w, outline.h);
        paintWhite();
        const std::vector<std::uint32_t> pixels = screenPixels(SDL_Rect{0, 0, 200, 150});
        ASSERT_EQ(pixels.size(), 200u * 150u);
        SDL_Rect inner{outline.x + VL_LayeredView::LineWidth, outline.y + VL_LayeredView::LineWidth,
                       outline.w - 2 * VL_LayeredView::LineWidth, outline.h - 2 * VL_LayeredView::LineWidth};
        int wrong = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const SDL_Point point{x, y};
                const bool ring = SDL_PointInRect(&point, &outline) && !SDL_PointInRect(&point, &inner);
                wrong += pixels[y * 200 + x] != (ring ? 0x000000u : 0xFFFFFFu);
            }
        EXPECT_EQ(wrong, 0) << "outline at " << outline.x << "," << outline.y;
    }
    overlay.destroyScreenLayeredWindow(layered);
    paintWhite();
    const std::vector<std::uint32_t> after = screenPixels(SDL_Rect{0, 0, 200, 150});
    EXPECT_EQ(std::count(after.begin(), after.end(), 0xFFFFFFu), 200 * 150) << "the bars go with the window";
    SDL_DestroyWindow(backdrop);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
