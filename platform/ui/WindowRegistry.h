#pragma once
// The toolkit's open windows by SDL window id, and the ids of those that have closed (SDL
// never hands an id out twice). Main thread only; Window registers itself.

#include <SDL2/SDL_stdinc.h>

#include <memory>
#include <vector>

namespace ui {

class Window;

void registerWindow(Window& window);
// The window is gone: its id stays known, so that late events for it can be dropped.
void unregisterWindow(Window const& window);

// The open window with the id, null when none is open under it.
std::shared_ptr<Window> openWindow(Uint32 id);
bool wasClosed(Uint32 id);
// Draws every open window that changed.
void displayChangedWindows();
// The popups that are shown.
std::vector<std::shared_ptr<Window>> shownPopups();

} // namespace ui
