#pragma once
// Shows an SDL message box whose process ends with the program. Under X11, SDL shows the box from
// a child process that it forks and waits for; a program that is killed would leave that child,
// and its window, behind. A box shown through this function is tied to the thread that shows
// it: the child gets SIGKILL when that thread ends, and ends at once when it already has.

#include <SDL2/SDL.h>

// SDL_ShowMessageBox's contract: 0, or -1 with SDL's error, and the chosen button's id stored.
int VL_ShowTiedMessageBox(const SDL_MessageBoxData* box, int* buttonId);
