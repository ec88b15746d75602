// Brings SDL's video subsystem up for the whole test program, so the SDL clipboard works: with
// the dummy driver (the clipboard then lives in this process) unless the environment names
// another driver, as the X11 run under xvfb does.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>

namespace {

class SdlVideoEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

::testing::Environment* const g_sdl = ::testing::AddGlobalTestEnvironment(new SdlVideoEnvironment());

}  // namespace
