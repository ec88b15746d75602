// The choice of the windows' surface backing: the renderer names that count as software, and
// what the choice leaves to SDL under its dummy driver.

#include "platform/view/SurfaceBacking.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(SurfaceBacking, OnlySoftwareRasterisersCountAsSoftware)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    // Texts as Mesa's and the vendors' drivers give GL_RENDERER.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 11.0.0, 256 bits)", true},
        {"", true},
        {nullptr, true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)", false},
        {"virgl", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view::isSoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
}

TEST(SurfaceBacking, ADriverWithoutOpenGLWindowsIsLeftToSdl)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(view::chooseSurfaceBacking(), view::SurfaceBacking::SdlDefault);
    EXPECT_EQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
