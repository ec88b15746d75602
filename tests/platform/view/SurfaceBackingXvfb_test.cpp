// The surface backing chosen on a real X server without a GPU (Xvfb, whose OpenGL is Mesa's
// software renderer, or none): windows get the plain framebuffer, not an OpenGL texture; a
// backing the user set in the environment stands.

#include "platform/view/SurfaceBacking.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Starts SDL's video on the X server, makes a shown window's surface and tells whether a
// renderer backs it; SDL settles the backing at a video start's first window surface.
bool firstSurfaceIsRendererBacked(view::SurfaceBacking& chosen)
{
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    chosen = view::chooseSurfaceBacking();
    SDL_Window* window = SDL_CreateWindow("backing", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    EXPECT_NE(window, nullptr) << SDL_GetError();
    EXPECT_NE(SDL_GetWindowSurface(window), nullptr) << SDL_GetError();
    const bool rendererBacked = SDL_GetRenderer(window) != nullptr;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return rendererBacked;
}

TEST(SurfaceBackingXvfb, ASoftwareDisplayGetsThePlainFramebufferUnlessTheUserChose)
{
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    view::SurfaceBacking chosen{};
    EXPECT_FALSE(firstSurfaceIsRendererBacked(chosen));
    EXPECT_EQ(chosen, view::SurfaceBacking::Framebuffer);

    setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    EXPECT_TRUE(firstSurfaceIsRendererBacked(chosen));
    EXPECT_EQ(chosen, view::SurfaceBacking::SdlDefault);
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
}

} // namespace
