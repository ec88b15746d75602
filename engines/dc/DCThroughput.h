#pragma once
// The throughput and lag measurement of a session's batches on its processing data: before a
// batch's requests run, the lag of the host's clock against the client's; after them, a sample of
// the batch's bytes and requests and the decision whether the host is told. All times are client
// milliseconds; main thread only.

#include <cstdint>
#include <optional>

#include "dc/DCProcessingData.h"

// Milliseconds from `from` to `to`; a clock that went back counts as one that wrapped.
uint64_t DCElapsed(uint64_t from, uint64_t to);

// The lag a batch measured, and whether it is above the session's threshold (only then it is
// not 0).
struct DCBatchLag {
    int64_t lag = 0;
    bool reportable = false;
};

// What the host is told: the lag carried, the last byte and request rates, the stale flag.
struct DCChangeReport {
    int64_t lag = 0;
    int64_t byteRate = 0;
    int64_t requestRate = 0;
    bool stale = false;
};

// Before the batch's requests: hostTime is the host's stamp, acknowledged the lag the host has
// taken into account, resetBaseline its request for a new baseline (1), afterStamp the client
// time right after the stamp was read.
DCBatchLag DCPrepareLag(DCProcessingData& data, uint32_t hostTime, int64_t acknowledged, int resetBaseline,
                        uint64_t afterStamp);

// After the batch's last request, at client time now: takes the sample of the batch (bytes the
// channel consumed, requests carried out) when it ran 51 ms or more, and returns the report when
// one is due and the window of 1000 ms still allows it (its rates and lag then become the last
// reported ones).
std::optional<DCChangeReport> DCSampleBatch(DCProcessingData& data, DCBatchLag lag, uint64_t afterStamp, uint64_t now,
                                            uint64_t bytes, uint64_t requests);
