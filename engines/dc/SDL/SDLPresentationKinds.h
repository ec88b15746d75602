#pragma once
// The presentation device that this layer gives the display, built over SDL, and its
// registration, once at the program's start before any session.

#include "dc/DCPresentationDevice.h"

// Every kind and service: host windows with SDL windows, their stacking-order keeper, the backing
// store shown through SDL, the keyboard mapping, the SDL cursors and the click-through of inactive
// windows; the key-mapping file, the keyboard's start, the Caps Lock state, the batch's event
// pump, the client's own menu, the displays' bounds and the screen-outline overlay.
DCPresentationDevice SDLPresentationDevice();

// Only the services that the display component takes from SDL without showing a window: the
// key-mapping file, the keyboard's start, the Caps Lock state, the batch's event pump and the
// displays' bounds; every kind stays the software one, and there is neither menu nor overlay.
DCPresentationDevice SDLServicesDevice();

// Registers SDLPresentationDevice(): the program's one registration.
void RegisterSDLPresentationKinds();
// Registers SDLServicesDevice(), for a process that shows no window of the display.
void RegisterSDLServices();
