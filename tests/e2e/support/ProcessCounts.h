#pragma once
// What this process holds, read from /proc/self: its threads, its open descriptors and its
// peak resident size.

#include <cstddef>

struct ProcessCounts {
    size_t threads = 0;
    size_t descriptors = 0;

    static ProcessCounts now();
    bool operator==(ProcessCounts const&) const = default;
};

// The peak resident size in KB since the process started or since the last reset.
long peakResidentKb();
// Starts a new peak at the present resident size.
void resetPeakResident();
