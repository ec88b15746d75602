#pragma once
// The client's printing environment as the host asks for it: id, machine, system, default
// printer and printers (from the printing system, platform/print's PrintSystem).

#include "Utils/QvpUtl/ClientPrintingEnvironment.h"

// Fills the environment: client id, machine name, "Macintosh", printing flag, and one printer
// per printer of the printing system, under its id ("name" or "name/instance"), with its make
// and model as driver, "winprint" and "RAW". A printer without a name is left out and recorded
// (a situation naming its driver). True when nothing failed or was recorded; false, touching
// nothing, when the program monitors cannot be made.
bool GetPrintingEnvironment(ClientPrintingEnvironment* environment);

// The machine's host name as gethostname gives it (at most 256 bytes, not cut at a dot).
UTL_String GetClientMachineName();

// "Macintosh": the system name the host expects of this client.
UTL_String GetClientOS();
