#pragma once
// The client id: a UUID made once per user and kept in HOME/.<word>/ClientID.dat (a 32-bit
// little-endian length, then the id text), so that the host sees the same client across
// sessions.

#include "jutl/UTL_String.h"

// The cached id, or a new one (uuid_generate, 36-character text form) that is then saved; the
// new id is used even when saving fails. "0" when an exception escapes.
UTL_String GetUUID();

// Reads the id file; false without HOME, without a usable per-user directory, or for a file that
// is missing, short or holds a length larger than its text.
bool GetCachedUUID(UTL_String& id);

// Writes the id file (replacing it only once the new one is complete); true when it was written.
bool SaveUUID(UTL_String& id);
