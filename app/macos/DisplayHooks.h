#pragma once
// The start-up wiring the display needs and cannot make itself: the display does not reach the
// product brander or SDL, so the program hands it a getter of the brander's strings and registers
// the presentation layer's kinds and services before the loop; the session's base window gets
// the presentation layer's fit into the work area the same way.

// Installs the display's brander string getter (readProductBranderString), registers the SDL
// presentation kinds and installs the base window's fitter (DCFitWindowIntoWorkArea).
void installDisplayHooks();

// The brander getter the display is given: string id of the product brander, made with mode 0
// when there is none (false when it cannot be made), into buffer (at most size - 1 bytes, always
// terminated; empty for an id the brander does not have).
bool readProductBranderString(unsigned int id, char* buffer, unsigned long size);
