#pragma once
// The display component's class (4.0.5.0), and the display module's start and finish, called by
// the program's component start-up and shut-down.

#include "cs/component/CS_InstantiatorOf.h"
#include "dc/DisplayClient.h"

class DisplayClientInstantiator : public CS_InstantiatorOf<DisplayClient> {
public:
    DisplayClientInstantiator() : CS_InstantiatorOf(CS_Version(4, 0, 5, 0)) {}
};

// Calls dcStartEx.
void ComponentDisplayStart();
// Makes the display state singleton, starts the component server (or adds a reference to it),
// registers "Corvane::QVP::DisplayClient" unless a class of that name is there, registers the
// presentation layer's kinds and makes the cursor managers.
void dcStartEx();
// The cursor managers go; then the class is unregistered, the server's reference goes and the
// instantiator is deleted after it, since the last shutdown lets go of display components still
// held, which hand themselves back to it.
void ComponentDisplayFinish();
