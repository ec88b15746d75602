// Brings SDL's video subsystem up with the offscreen driver for the whole test program: windows
// have surfaces to draw into, nothing reaches a display.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>

#include "jutl/SDL/UserEvents.h"

namespace {

class OffscreenVideo : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Window surfaces in memory, without the GL renderer the driver would bring up for them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // This thread is the main thread, whose calls reach the desktop's clipboard.
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

::testing::Environment* const g_video = ::testing::AddGlobalTestEnvironment(new OffscreenVideo());

} // namespace
