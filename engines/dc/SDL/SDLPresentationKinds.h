#pragma once
// Registers the kinds this layer has built with the display's object factory: host windows with
// SDL windows, their stacking-order keeper, the backing store shown through SDL, the keyboard
// mapping, the SDL cursors and the click-through of inactive windows, with the services below;
// installs the screen-outline overlay and the menu chord's popup. Called once at the program's
// start, before any session; kinds not registered stay the software ones.
void RegisterSDLPresentationKinds();

// Registers only the services that the display component takes from SDL: the key-mapping file,
// the keyboard's start, the Caps Lock state, the batch's event pump and the displays' bounds;
// every kind stays the software one. For a process that shows no window of the display.
void RegisterSDLServices();
