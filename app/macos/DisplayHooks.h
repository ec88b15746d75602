#pragma once
// The start-up wiring the display needs and cannot make itself: the display does not reach the
// product brander or SDL, so the program hands it a getter of the brander's strings and registers
// the presentation layer's kinds and services before the loop.

// Installs the display's brander string getter (readProductBranderString) and registers the SDL
// presentation kinds.
void installDisplayHooks();

// The brander getter the display is given: string id of the product brander, made with mode 0
// when there is none (false when it cannot be made), into buffer (at most size - 1 bytes, always
// terminated; empty for an id the brander does not have).
bool readProductBranderString(unsigned int id, char* buffer, unsigned long size);
