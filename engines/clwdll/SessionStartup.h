#pragma once
// The session module's start and end: the framework, the client log and the session component's
// class.

// Starts the program monitor and the component server (false when either fails), the client log
// (the client runs without one when it cannot start), registers a SessionInstantiator as the
// class "Corvane::QVP::Client" and makes the session map. False on any failure; never throws.
bool SC_Initialize();
// SC_Initialize; the arguments are not used.
bool clwStart(int argc, char** argv);
// The session map goes, the class is unregistered, the client log and the component server stop
// (the server's result), then the program monitor stops and the class is deleted: the server's
// last releases still record through the one and hand session components back to the other.
// False without a component server.
bool SC_Finish();
