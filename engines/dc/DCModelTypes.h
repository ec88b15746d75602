#pragma once
// Plain records that the object model's operations take from the display requests.

#include "dc/DCTypes.h"

// The host's window state; 1 is minimised.
using DCWindowState = int;

// A clip region as the host sends it: count rectangles (left, top, left + width, top + height).
struct DCClipRegion {
    unsigned int count = 0;
    const DCRect* rects = nullptr;
};

// A record of the list of cached surfaces that the host may ask for; the client keeps no surface
// cache across sessions, so it never reports one.
struct DCSurfaceCache;
