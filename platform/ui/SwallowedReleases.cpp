/*
 * Keeps one process-wide record of keys and buttons whose release is still to be dropped.
 * swallowReleases adds to it, and takeSwallowedRelease clears an entry on the next press or
 * release, returning true only for a recorded release.
 */
#include "platform/ui/SwallowedReleases.h"

namespace ui {

namespace {

struct Pending {
    std::set<SDL_Scancode> keys;
    Uint32 buttons = 0;
};

Pending& pending()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Pending* releases = new Pending();
    return *releases;
}

} // namespace

void swallowReleases(std::set<SDL_Scancode> const& keys, Uint32 buttons)
{
    pending().keys.insert(keys.begin(), keys.end());
    pending().buttons |= buttons;
}

bool takeSwallowedRelease(SDL_Event const& event)
{
    Pending& releases = pending();
    switch (event.type) {
    case SDL_KEYDOWN:
        releases.keys.erase(event.key.keysym.scancode);
        return false;
    case SDL_KEYUP:
        // erase returns the number removed, so one call both tests and forgets the key.
        return releases.keys.erase(event.key.keysym.scancode) != 0;
    case SDL_MOUSEBUTTONDOWN:
        releases.buttons &= ~buttonBit(event.button.button);
        return false;
    case SDL_MOUSEBUTTONUP: {
        Uint32 const button = buttonBit(event.button.button);
        bool const swallowed = (releases.buttons & button) != 0;
        releases.buttons &= ~button;
        return swallowed;
    }
    default:
        return false;
    }
}

} // namespace ui
