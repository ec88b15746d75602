#pragma once
// Small helpers shared by the stream tests.

#include <functional>
#include <string>
#include <vector>

// The message of the Throwable that action raises, "" for one without a message, or
// "<nothing raised>".
std::string messageOf(const std::function<void()>& action);

// n bytes counting up from 0 (wrapping at 256).
std::vector<unsigned char> countingBytes(int n);
