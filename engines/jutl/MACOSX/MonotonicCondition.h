#pragma once
// Condition variables that time out on the monotonic clock, so that a step of the wall clock
// neither stretches nor cuts a wait.

#include <pthread.h>
#include <ctime>

// Initialises cond to wait on CLOCK_MONOTONIC.
void initMonotonicCondition(pthread_cond_t* cond);

// The monotonic time ms milliseconds from now, nanoseconds carried into seconds.
timespec monotonicDeadline(unsigned int ms);
