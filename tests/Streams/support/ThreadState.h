#pragma once
// Waiting until another thread of this process sleeps in the kernel (blocked in a call), so
// that a test acts on it while it is blocked rather than before it got there.

#include <sys/types.h>

// True once the thread's state in /proc reads "sleeping"; false when that did not happen
// within 10 s or /proc cannot tell.
bool waitUntilSleeping(pid_t tid);
