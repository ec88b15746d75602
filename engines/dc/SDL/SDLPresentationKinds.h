#pragma once
// Registers the kinds this layer has built with the display's object factory: the backing store
// shown through SDL and the SDL cursors. Called once at the display module's start, before any
// session; kinds not registered stay the software ones.

void RegisterSDLPresentationKinds();
