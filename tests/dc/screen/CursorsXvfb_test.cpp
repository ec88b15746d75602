// SDL cursors on an X display (Xvfb): the host's pictures, the invisible cursor, the standard
// shapes, and the arrow for pictures that cannot be made.

#include "dc/DCCursorFactory.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/SDL/CursorSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

// Checks that the cursor code ends up with a usable SDL cursor for picture surfaces, for the
// invisible kind and for standard shape ids, even when the input is unusable. Each test runs with
// SDL's video subsystem up, fills surfaces through one helper and passes them to cursors made by
// the factory or directly on the stack. The current cursor is a global shared with the cursor
// code, so it is reset between tests.
class CursorsXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        // Cleared before video shuts down, because SDL frees its cursors then and the global would
        // carry a dangling pointer into the next test.
        pCurrentCursor = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The caller owns the returned surface. The fill ignores the stride and writes width * height
    // pixels in one run (16 x 16 gives 256), so it relies on rows without padding.
    static gfxSurfaceRIP* Image(long width, long height, std::uint32_t fill)
    {
        auto* surface = new gfxSurfaceRIP();
        surface->init(0);
        surface->createSurface(width, height, 32);
        unsigned int format = 0;
        long stride = 0;
        auto* bits = reinterpret_cast<std::uint32_t*>(surface->getBits(&format, &stride));
        for (long i = 0; i < width * height; ++i)
            bits[i] = fill;
        surface->releaseBits();
        return surface;
    }

    CursorFactory<CursorSDL> factory;
};

TEST_F(CursorsXvfb, PicturesBecomeCursorsAndTheCurrentOneIsReplacedWhenDestroyed)
{
    std::unique_ptr<gfxSurfaceRIP> mask(Image(16, 16, 0)), colour(Image(16, 16, 0x00FF0000));
    auto* cursor = static_cast<CursorSDL*>(factory.createCursor(7));
    EXPECT_TRUE(cursor->initialize(mask.get(), colour.get(), 3, 4, DCCursor::FromSurfaces));
    ASSERT_NE(cursor->getSDLCursor(), nullptr);
    EXPECT_TRUE(cursor->set());
    EXPECT_EQ(pCurrentCursor, cursor->getSDLCursor());
    // Kept for an address comparison only; the cursor must not be used once the factory has
    // destroyed it.
    SDL_Cursor* shown = cursor->getSDLCursor();
    EXPECT_TRUE(factory.destroyCursor(cursor));
    EXPECT_NE(pCurrentCursor, shown);
    EXPECT_FALSE(factory.destroyCursor(nullptr));
}

TEST_F(CursorsXvfb, KindsFourteenAndFifteenAndPicturesSDLRefuses)
{
    std::unique_ptr<gfxSurfaceRIP> masks(Image(8, 16, 0x00FFFFFF)), small(Image(4, 4, 0)), colour(Image(8, 8, 0));
    // These locals are destroyed when the test body ends, while video is still up.
    CursorSDL monochrome(1), invisible(1), smallMask(1), hotSpotOutside(1);
    EXPECT_TRUE(monochrome.initialize(masks.get(), nullptr, 0, 0, DCCursor::FromSurfaces));
    EXPECT_NE(monochrome.getSDLCursor(), nullptr);
    EXPECT_TRUE(invisible.initialize(nullptr, nullptr, 0, 0, DCCursor::Invisible));
    EXPECT_NE(invisible.getSDLCursor(), nullptr);
    // Pictures that cannot be built or that SDL refuses become the arrow.
    EXPECT_TRUE(smallMask.initialize(small.get(), colour.get(), 0, 0, DCCursor::FromSurfaces));
    EXPECT_NE(smallMask.getSDLCursor(), nullptr);
    // The hot spot (40, 40) lies outside the 8 pixel wide mask.
    EXPECT_TRUE(hotSpotOutside.initialize(masks.get(), nullptr, 40, 40, DCCursor::FromSurfaces));
    EXPECT_NE(hotSpotOutside.getSDLCursor(), nullptr);
    // Initializes the same object a second time, now with no surfaces at all.
    EXPECT_TRUE(smallMask.initialize(nullptr, nullptr, 0, 0, DCCursor::FromSurfaces));
    EXPECT_NE(smallMask.getSDLCursor(), nullptr);
    for (DCStandardCursorId shape : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99}) {
        CursorSDL standard(1);
        EXPECT_TRUE(standard.initialize(nullptr, nullptr, 0, 0, shape));
        EXPECT_NE(standard.getSDLCursor(), nullptr) << shape;
    }
}

} // namespace
