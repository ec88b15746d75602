#pragma once
// The start-up wiring the display needs and cannot make itself: the display does not reach the
// product brander, so the program hands it a getter of the brander's strings before the loop.

// Installs the display's brander string getter (readProductBranderString).
void installDisplayHooks();

// The brander getter the display is given: string id of the product brander, made with mode 0
// when there is none (false when it cannot be made), into buffer (at most size - 1 bytes, always
// terminated; empty for an id the brander does not have).
bool readProductBranderString(unsigned int id, char* buffer, unsigned long size);
