// The backing store on screen under SDL's dummy video driver: exact pixels of windows that lie
// off each edge of a tiny store, the fourth byte ignored, and only damaged rectangles updated;
// the registered SDL kinds.

#include "dc/DCCursorFactory.h"
#include "dc/DCObjectFactory.h"
#include "dc/SDL/CursorSDL.h"
#include "dc/SDL/LayeredScreenOverlay.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/ZManagerSDL.h"
#include "dc/SDL/SDLPresentationKinds.h"
#include "dc/SDL/gfxBackingStoreSDL.h"
#include "platform/view/SurfaceView.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Any window pixel still showing this was not written by present. No store pixel can match it:
// their reds are multiples of 0x10, and the red here is 0x12.
constexpr std::uint32_t Marker = 0x00123456; // the window's own pixels, in its format's RGB

class Presentation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL picks its video driver when the subsystem starts, so the hint has to come before the
        // init call.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("store", 0, 0, 4, 3, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(store.createBackingStore(4, 3, 0, true));
        // Store pixels: red first in memory; the top byte is alpha 0 everywhere, as SRCCOPY leaves it.
        for (std::uint32_t i = 0; i < 12; ++i)
            store.getBits()[i] = 0x00000000u | (i * 0x10) | ((i * 0x05) << 8) | ((0xF0 - i) << 16);
        view = std::make_unique<view::SurfaceView>(window);
        paintWindow();
    }
    void TearDown() override
    {
        // The view was made from the window, so it goes before the window does; the video
        // subsystem is left last.
        view.reset();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void paintWindow()
    {
        // Fills only the surface's memory. shown() reads the same memory, so nothing need be
        // pushed to a display.
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0x12, 0x34, 0x56));
    }
    // The window's pixel as 0xRRGGBB.
    std::uint32_t shown(int x, int y)
    {
        // SDL_GetRGBA gives 255 for a format without alpha, so the alpha check bites only where
        // the window's surface has an alpha channel. There it fails if the store's zero alpha was
        // copied along with the colour.
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
        std::uint8_t r, g, b, a;
        SDL_GetRGBA(pixel, screen->format, &r, &g, &b, &a);
        EXPECT_EQ(a, 0xFF) << x << "," << y;
        return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
    }
    // The store's pixel as 0xRRGGBB.
    std::uint32_t stored(int x, int y)
    {
        // The store is 4 pixels wide, hence y * 4, with red in the low byte, so red and blue
        // change places. Pixel (1, 1), i = 5, is 0x00EB1950 in the store and becomes 0x5019EB.
        const std::uint32_t p = store.getBits()[y * 4 + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }

    SDL_Window* window = nullptr;
    gfxBackingStoreSDL store;
    std::unique_ptr<view::SurfaceView> view;
};

TEST_F(Presentation, WindowsOffEachEdgeShowTheStoreUnderThem)
{
    // An origin is where the window's top left lies in the store. With {-2, 0} window columns 2
    // and 3 show store columns 0 and 1; with {-3, -2} only window pixel (3, 2) shows the store,
    // its pixel (0, 0).
    const SDL_Point origins[] = {{0, 0}, {-2, 0}, {2, 0}, {0, -1}, {0, 2}, {-3, -2}};
    for (const SDL_Point origin : origins) {
        // Painted anew for each origin, or pixels left by the previous one would pass for the
        // store's or hide a stray copy.
        paintWindow();
        view->present(store.getSurface(), {SDL_Rect{0, 0, 4, 3}}, origin);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const int sx = x + origin.x, sy = y + origin.y;
                const bool inStore = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                EXPECT_EQ(shown(x, y), inStore ? stored(sx, sy) : Marker)
                    << "origin " << origin.x << "," << origin.y << " at " << x << "," << y;
            }
    }
}

TEST_F(Presentation, OnlyDamagedRectanglesAreCopiedAndUpdated)
{
    const auto updated = view->present(store.getSurface(), {SDL_Rect{1, 1, 2, 1}, SDL_Rect{3, 2, 5, 5}}, {0, 0});
    ASSERT_EQ(updated.size(), 2u);
    // The braces make a temporary array that lives until the end of the full expression, long
    // enough for the comparison.
    EXPECT_TRUE(SDL_RectEquals(&updated[0], std::data({SDL_Rect{1, 1, 2, 1}})));
    EXPECT_TRUE(SDL_RectEquals(&updated[1], std::data({SDL_Rect{3, 2, 1, 1}}))); // clipped to the store
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool damaged = (y == 1 && (x == 1 || x == 2)) || (x == 3 && y == 2);
            EXPECT_EQ(shown(x, y), damaged ? stored(x, y) : Marker) << x << "," << y;
        }
    // Damage wholly outside the store yields no rectangle at all, not an empty one.
    EXPECT_TRUE(view->present(store.getSurface(), {SDL_Rect{9, 9, 2, 2}}, {0, 0}).empty());
    EXPECT_EQ(view::SurfaceView::of(window), view.get());
}

TEST_F(Presentation, SubSurfacesAndRefusedSizes)
{
    // The request is cut to what the store has from (2, 1) on: 4 - 2 columns and 3 - 1 rows. The
    // caller frees the surface it gets.
    SDL_Surface* part = store.getSubSurface(2, 1, 5, 5);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->w, 2);
    EXPECT_EQ(part->h, 2);
    EXPECT_EQ(static_cast<const std::uint32_t*>(part->pixels)[0], store.getBits()[1 * 4 + 2]);
    SDL_FreeSurface(part);
    // Column 4 is one past the last, so nothing is left after clipping and the result is null.
    EXPECT_EQ(store.getSubSurface(4, 0, 1, 1), nullptr);
    // A size the software store refuses leaves the store and its surface as they were.
    SDL_Surface* before = store.getSurface();
    EXPECT_FALSE(store.createBackingStore(16385, 1, 0, true));
    EXPECT_EQ(store.getSurface(), before);
    EXPECT_EQ(store.getWidth(), 4u);
}

} // namespace

namespace {

TEST(PresentationKinds, RegisteredKindsAreMadeUnlessHeadless)
{
    RegisterSDLPresentationKinds();
    // Made before headless mode is switched off, so this shows that registering the kinds is not
    // enough to get an SDL store.
    std::unique_ptr<AbstractgfxBackingStore> headlessStore(CreateDCgfxBackingStore());
    EXPECT_EQ(dynamic_cast<gfxBackingStoreSDL*>(headlessStore.get()), nullptr);
    SetDCHeadless(false);
    std::unique_ptr<AbstractgfxBackingStore> store(CreateDCgfxBackingStore());
    std::unique_ptr<DCCursorFactory> factory(CreateDCCursorFactory());
    std::unique_ptr<AbstractWindow> window(CreateDCWindow());
    std::unique_ptr<ZManager> keeper(CreateZManager());
    SetDCHeadless(true);
    EXPECT_NE(dynamic_cast<SDLScreenOverlay*>(nativeScreenOverlay()), nullptr) << "the outline overlay";
    RegisterSDLServices();
    EXPECT_EQ(nativeScreenOverlay(), nullptr) << "nothing of the earlier device stays";
    EXPECT_NE(dynamic_cast<gfxBackingStoreSDL*>(store.get()), nullptr);
    EXPECT_NE(dynamic_cast<WindowSDL*>(window.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZManagerSDL*>(keeper.get()), nullptr);
    // The factory was made while headless mode was off and still makes SDL cursors after it is
    // back on: the mode counts when the factory is created.
    std::unique_ptr<DCCursor> cursor(factory->createCursor(3));
    EXPECT_NE(dynamic_cast<CursorSDL*>(cursor.get()), nullptr);
}

} // namespace
