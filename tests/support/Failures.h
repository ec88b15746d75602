#pragma once
// Helpers that observe framework failures in tests.

#include <functional>
#include <initializer_list>
#include <vector>

// Runs fn, which is expected to throw a CS_Exception, and returns the calling thread's last
// error afterwards (the code of the innermost failure); -1 when nothing was thrown.
int failureCode(std::function<void()> const& fn);

// The calling thread's last error, cleared before each test step with clearLastError.
unsigned int lastError();
unsigned int lastSituation();
void clearLastError();

std::vector<unsigned char> bytes(std::initializer_list<int> values);
