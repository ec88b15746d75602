// Brings SDL's video subsystem up for the whole test program, so the SDL clipboard works: with
// the dummy driver (the clipboard then lives in this process) unless the environment names
// another driver, as the X11 run under xvfb does.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>

#include "jutl/SDL/MainThreadCall.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/pasteboard/Pasteboard.h"

namespace {

class SdlVideoEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // This thread is the main thread, whose calls reach the desktop's clipboard.
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        Pasteboard::setMainThreadRunner(&VL_CallOnMainThread);
    }
    void TearDown() override
    {
        // Frees the records of calls that their callers gave up while they were still queued.
        VL_EndMainThreadCalls();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

::testing::Environment* const g_sdl = ::testing::AddGlobalTestEnvironment(new SdlVideoEnvironment());

}  // namespace
