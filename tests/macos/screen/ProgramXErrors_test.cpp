// The program as it starts on an X display: a failed X request, on SDL's own connection or on
// another one of the process, is written to standard error and the program goes on (Xlib's
// default handler would end it with exit code 1).

#include "app/macos/ProgramStart.h"

#include <gtest/gtest.h>
// After gtest: X's headers define None and Bool.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {

// A request on a window that SDL has already destroyed, on the given connection.
void mapGoneWindow(Display* display, Window gone)
{
    XMapWindow(display, gone);
    XSync(display, False);
}

// Runs as the program's session starter, on the main thread inside the loop; ends the loop.
void requestsThatFail(int, char**)
{
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        std::_Exit(3);
    const Window gone = info.info.x11.window;
    SDL_DestroyWindow(window);
    mapGoneWindow(info.info.x11.display, gone);
    Display* own = XOpenDisplay(nullptr);
    if (own == nullptr)
        std::_Exit(4);
    mapGoneWindow(own, gone);
    XCloseDisplay(own);
    // The loop goes on: SDL still serves the program's windows.
    SDL_Window* after = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (after == nullptr)
        std::_Exit(5);
    SDL_DestroyWindow(after);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

int runTheProgram()
{
    static SessionThreadEnd end;
    char name[] = "zu-vovezu";
    char* argv[] = {name, nullptr};
    return runProgram(1, argv, requestsThatFail, end);
}

TEST(ProgramUnderXvfb, AFailedXRequestIsWrittenAndTheProgramGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runTheProgram()), ::testing::ExitedWithCode(0),
                "X error \\(the program goes on\\): BadWindow.*X_MapWindow.*\n.*X error .*BadWindow.*X_MapWindow");
}

} // namespace
