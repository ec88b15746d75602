#pragma once
// Where the input handler's window events go: the refresh of what an expose or show uncovered,
// and the window requests of the user's own actions on loose windows.

#include <SDL2/SDL_events.h>

class InputTarget;
class SessionData;

// A framed session's root window presents the whole backing store (X keeps no contents for an
// exposed or newly shown window); a host window is refreshed from the store, after its own
// redraw request only with what was drawn since its last refresh.
void refreshExposedWindow(SessionData& session, SDL_Window* window, const SDL_WindowEvent& event);

// Restore, focus gain and focus loss of a host window, as window requests to the host. Windows
// that no host window made are left alone, and so are the focus changes of the client's own
// showing and activating (OwnFocus.h).
void reportLooseWindowEvent(const InputTarget& target, SDL_Window* window, Uint8 kind);
