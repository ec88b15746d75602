// Brings SDL's video subsystem up on the X display that xvfb-run provides, for the whole test
// program. It stays up to the end: quitting unloads the libraries SDL opened (D-Bus among
// them), and the leak checker could then no longer tell their allocations from ours.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>

namespace {

class XDisplayVideo : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Window surfaces straight from the X server, without the GL renderer (and its threads).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
};

::testing::Environment* const g_video = ::testing::AddGlobalTestEnvironment(new XDisplayVideo());

} // namespace
