#pragma once
// Shows an SDL message box whose process ends with the program. Under X11, SDL shows the box from
// a child process that it forks and waits for; a program that is killed would leave that child,
// and its window, behind. A box shown through this function is tied to the thread that shows
// it: the child gets SIGKILL when that thread ends, and ends at once when it already has.
//
// The program's end (a signal) ends the box too: the box holds the thread that shows it, the
// main thread, until it is answered, and must not hold the program's end with it.

#include <SDL2/SDL.h>

// SDL_ShowMessageBox's contract: 0, or -1 with SDL's error, and the chosen button's id stored.
// Once the boxes are ended, -1 at once without a box; a box that is ended while it is shown
// returns -1 then. In both cases the button id stays as it was (closed without a button).
int VL_ShowTiedMessageBox(const SDL_MessageBoxData* box, int* buttonId);

// Ends the box shown now (its process gets SIGKILL) and every later one before it shows.
// Async-signal-safe: made for a signal handler; any thread.
void VL_EndTiedMessageBoxes();

// True once the boxes are ended (VL_EndTiedMessageBoxes).
bool VL_TiedMessageBoxesEnding();
// True when a box was ended or left unshown since then: its asker has an answer that it did not
// get from the user and may still act on it.
bool VL_TiedMessageBoxWasEnded();
