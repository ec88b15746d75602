#pragma once
// The program's start-up and end around the main loop.

#include "app/macos/MainLoop.h"
#include "app/macos/SessionThreadEnd.h"

// Sets the process locale, takes SIGTERM and SIGINT from SDL (ProgramSignals), makes X errors logged rather than fatal (x11::installErrorLog),
// initialises SDL's video and chooses the windows' surface backing by
// what the display offers (audio is started by whoever plays sound, so
// that no audio device is watched while none plays), reserves the user event types,
// installs the display's hooks and the application delegate (URLs of the program's scheme among the arguments are handed
// to it first), announces the end of launching and runs the loop; after it, pauses between reconnection attempts
// end and main-thread calls fail. Returns 0 when the loop ends
// at SDL_QUIT, 1 when there is no usable display: SDL's video failed, or SDL fell back to its
// offscreen or dummy driver without SDL_VIDEODRIVER asking for it (the program would run without
// any window a user could see), and 1 when waiting for events failed again and again.
// When a signal ended a message box, the loop goes on serving until the session thread's loop has
// ended (up to 1 s: the box's asker may still answer the host, and the session's end needs the
// main thread). Before SDL's teardown, the session thread's last SDL call, when under way, is
// waited for (up to 10 s) through sessionEnd. SDL's teardown is left out once another X client
// destroyed windows of the program (x11::WindowGoneWatch).
int runProgram(int argc, char** argv, MainLoop::SessionStarter startSession, SessionThreadEnd& sessionEnd);

// True when the video driver SDL runs is one a user can see, or the one SDL_VIDEODRIVER names.
bool videoDriverAcceptable(const char* current, const char* requested);
