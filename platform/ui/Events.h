#pragma once
// The toolkit's share of the main loop: events for its windows go to them, events for its
// windows that have closed are dropped, and so are the releases of keys and buttons pressed in a
// window that has since hidden or closed; everything else is left to the caller.

#include <SDL2/SDL_events.h>

namespace ui {

// Handles the event when it names one of the toolkit's windows, open or closed, then redraws
// the windows that changed; true when the event was the toolkit's (consumed), false when the
// caller should handle it. Main thread only.
bool handleEvent(SDL_Event const& event);

} // namespace ui
