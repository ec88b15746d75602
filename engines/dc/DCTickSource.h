#pragma once
// The client clock of the display component's batches: milliseconds of the monotonic clock,
// replaceable so that tests drive the batch timing and the throughput reports step by step.

using DCTickFunction = unsigned long long (*)();

// Installs a clock (null restores GetTickCount); returns the one it replaced.
DCTickFunction SetDCTickSource(DCTickFunction source);
unsigned long long DCTickCount();
