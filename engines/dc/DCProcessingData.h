#pragma once
// Per-session record of the throughput and lag measurement that the batch request keeps.

#include <cstdint>

struct DCProcessingSample {
    uint64_t bytes = 0;
    uint64_t requests = 0;
    uint64_t milliseconds = 0;
};

struct DCProcessingData {
    // Thresholds from the session-start request; until then nothing is ever reported.
    uint64_t lagThreshold = 0xFFFFFFFF;
    uint64_t byteRateTolerance = 0xFFFFFFFF;
    uint64_t requestRateTolerance = 0xFFFFFFFF;
    uint64_t reportsPerSecond = 0;

    int64_t baseOffset = 0;
    bool baselineTaken = false;
    int64_t lastLag = 0;
    int64_t lastByteRate = 0;
    int64_t lastRequestRate = 0;
    bool baselineStale = false;
    int64_t lagReported = 0;
    uint64_t windowStart = 0;
    uint64_t reportsInWindow = 1;
    uint64_t lastBatchEnd = 0;
    uint64_t baselineTime = 0;
    DCProcessingSample samples[5];
    int ringIndex = 0;
};
