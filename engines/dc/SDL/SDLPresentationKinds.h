#pragma once
// Registers the kinds this layer has built with the display's object factory: host windows with
// SDL windows, their stacking-order keeper, the backing store shown through SDL, the keyboard
// mapping, the SDL cursors and the click-through of inactive windows; installs the
// screen-outline overlay and the menu chord's popup. Called once at the display module's start,
// before any session; kinds not registered stay the software ones.

void RegisterSDLPresentationKinds();
