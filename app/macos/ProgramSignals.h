#pragma once
// The program's answer to SIGTERM and SIGINT (Ctrl+C): the main loop ends as at SDL_QUIT, within
// one bound of its wait, whatever holds the main thread; a message box on the screen goes at once
// (VL_EndTiedMessageBoxes) and later ones are not shown. SDL's own handlers are kept out: they
// only queue a quit event, which waits behind whatever holds the main thread.

#include <SDL2/SDL_events.h>

class ProgramSignals {
public:
    ProgramSignals() = delete;

    // Before SDL_Init: tells SDL to leave the two signals alone and handles them here, but for
    // one that the program was started to ignore.
    static void install();
    // True with a quit event filled once either signal has come, and on every call after.
    static bool takeQuit(SDL_Event* event);
    // True once either signal has come; any thread.
    static bool received();
};
