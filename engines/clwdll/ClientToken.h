#pragma once
// The client token that the client reports to a host that has not given it a client id yet.

#include "Utils/QvpUtl/ClientConnectInfo.h"

// Fills the token with bytes of the system's secure random source (getrandom); a first byte of 0
// becomes 1, so that the token's number has all 16 bytes. Throws CS_Exception 3016 when the
// source gives nothing.
void makeClientToken(unsigned char (&token)[ClientTokenLength]);
