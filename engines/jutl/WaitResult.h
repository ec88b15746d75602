#pragma once
// The Windows-style results and time-out of every wait in the framework.

constexpr unsigned int WAIT_OBJECT_0 = 0;      // signalled or acquired
constexpr unsigned int WAIT_TIMEOUT = 258;     // the time ran out
constexpr unsigned int INFINITE = 0xFFFFFFFF;  // a time-out without limit
