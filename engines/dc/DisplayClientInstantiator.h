#pragma once
// The display component's class (4.0.5.0), and the display module's start and finish, called by
// the program's component start-up and shut-down.

#include "cs/CS_InstantiatorOf.h"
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
// Unregisters the class and deletes its instantiator when the server exists; then the cursor
// managers and the server's reference go.
void ComponentDisplayFinish();
