#pragma once
// The product brander's strings as the display reads them. The display does not reach the
// brander itself: the program installs a getter at start-up (before any session). Without one
// the display behaves as when there is no brander.

// False when there is no brander; otherwise copies string id into buffer (at most size - 1 bytes,
// always terminated; empty when the brander has no such string) and returns true.
using DCBranderStringGetter = bool (*)(unsigned int id, char* buffer, unsigned long size);

// Installs the getter (null removes it).
void SetDCBranderStringGetter(DCBranderStringGetter getter);
// The installed getter, or null.
DCBranderStringGetter GetDCBranderStringGetter();
