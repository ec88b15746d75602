#pragma once
// The records that the message-box functions hand to the main thread in session-component events.

#include <SDL2/SDL.h>

// Code 4. The requester owns it and waits until done is set under lock.
struct VL_MessageBoxRequest {
    const SDL_MessageBoxData* box;
    int* buttonId;  // the chosen button's id; stays -1 when the box is closed without one
    SDL_mutex* lock;
    SDL_cond* condition;
    bool done;  // set by the main thread once buttonId holds the answer
};

// Code 3. Handed over to the main thread, which frees it (text with SDL_free).
struct VL_ReconnectBoxRequest {
    int show;
    char* text;  // may be null
    int* counter;
    int maximum;
};
