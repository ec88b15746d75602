#pragma once
// The window that the client itself gave the keyboard focus last, by showing or activating a host
// window as the host asked. X may deliver the focus changes this causes after the event-source
// frame around the change has closed; they are recognised here by where the focus now rests, so
// that the host does not hear of its own requests as the user's. Main thread only.

struct SDL_Window;

class OwnFocus {
public:
    OwnFocus() = delete;

    // The client gave the window the keyboard focus.
    static void given(SDL_Window* window);
    // Whether a focus gain or loss of the window is the client's own doing: the gain of the window
    // it gave the focus, or any focus event while the focus rests on that window (the loss of the
    // window that had it, the late gain and loss of one passed on the way). Otherwise the focus
    // has moved by someone else's hand, and the window given is forgotten.
    static bool explains(SDL_Window* window, bool gained);
};
