// The surface backing chosen on a real X server without a GPU (Xvfb, whose OpenGL is Mesa's
// software renderer, or none): windows get the plain framebuffer, not an OpenGL texture; a
// backing the user set in the environment stands. SDL settles the backing at a video start's
// first window surface, so each case runs in a process of its own (see CMakeLists.txt); video
// is not shut down, since Mesa's driver, once unloaded, leaves allocations that the leak
// checker reports as ours.

#include "platform/view/SurfaceBacking.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The backing chosen, and whether a renderer backs a shown window's surface after it.
bool firstSurfaceIsRendererBacked(view::SurfaceBacking& chosen)
{
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    chosen = view::chooseSurfaceBacking();
    SDL_Window* window = SDL_CreateWindow("backing", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    EXPECT_NE(window, nullptr) << SDL_GetError();
    EXPECT_NE(SDL_GetWindowSurface(window), nullptr) << SDL_GetError();
    const bool rendererBacked = SDL_GetRenderer(window) != nullptr;
    SDL_DestroyWindow(window);
    return rendererBacked;
}

TEST(SurfaceBackingXvfb, ASoftwareDisplayGetsThePlainFramebuffer)
{
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    view::SurfaceBacking chosen{};
    EXPECT_FALSE(firstSurfaceIsRendererBacked(chosen));
    EXPECT_EQ(chosen, view::SurfaceBacking::Framebuffer);
}

TEST(SurfaceBackingXvfb, ABackingTheUserSetStands)
{
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    view::SurfaceBacking chosen{};
    EXPECT_TRUE(firstSurfaceIsRendererBacked(chosen));
    EXPECT_EQ(chosen, view::SurfaceBacking::SdlDefault);
}

} // namespace
