/*
 * Measures how far a session's batches lag behind the host and how fast they run, and limits how
 * often that is reported. DCPrepareLag runs before a batch and compares the clock distance with a
 * baseline; its result is passed to DCSampleBatch after the batch, which samples the work and
 * decides on a report. Both keep their state in the session's DCProcessingData. Lag put into a
 * report is subtracted from later measurements until the host acknowledges it.
 */
#include "dc/DCThroughput.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint64_t IdleGap = 250;
constexpr uint64_t BaselineLifetime = 300000;
constexpr uint64_t ShortestSample = 51;
constexpr uint64_t ReportWindow = 1000;
constexpr uint64_t ExactRateLimit = 4000000;
constexpr int RingSize = 5;

int64_t distance(uint64_t clientTime, uint32_t hostTime)
{
    const int64_t d = static_cast<int64_t>(clientTime) - static_cast<int64_t>(hostTime);
    return d < 0 ? -d : d;
}

// Per second over total milliseconds; large sums are divided first so the product stays small.
int64_t rate(uint64_t sum, uint64_t milliseconds)
{
    // Multiplying first keeps precision: 3000 over 2000 ms gives 1500, where dividing first would
    // give 1000. milliseconds must not be 0, which holds for a sum of full samples.
    return static_cast<int64_t>(sum <= ExactRateLimit ? sum * 1000 / milliseconds : sum / milliseconds * 1000);
}

// A rate that is not 0, differs from the last reported one and lies outside it by more than
// the tolerance.
bool outside(int64_t value, int64_t last, uint64_t tolerance)
{
    const int64_t t = static_cast<int64_t>(tolerance);
    // With last 1000 and tolerance 100, 1100 is still inside and 1101 is outside. A value of 0
    // means that the batch produced no rate.
    return value != 0 && value != last && (value > last + t || value < last - t);
}

}  // namespace

uint64_t DCElapsed(uint64_t from, uint64_t to)
{
    return to >= from ? to - from : to + 0xFFFFFFFFull - from;
}

DCBatchLag DCPrepareLag(DCProcessingData& data, uint32_t hostTime, int64_t acknowledged, int resetBaseline,
                        uint64_t afterStamp)
{
    if (resetBaseline == 1)
        data.baselineTaken = false;
    // Held at 0 or above, since a negative remainder would be added to the lag computed below.
    data.lagReported = std::max<int64_t>(data.lagReported - acknowledged, 0);
    // After an idle gap, a baseline up to 300000 ms old is taken anew below. An older one is kept
    // but marked stale, which makes a report due in DCSampleBatch until a new baseline clears the
    // mark.
    if (data.baselineTaken && DCElapsed(data.lastBatchEnd, afterStamp) > IdleGap) {
        if (DCElapsed(data.baselineTime, afterStamp) <= BaselineLifetime)
            data.baselineTaken = false;
        else
            data.baselineStale = true;
    }
    if (!data.baselineTaken) {
        data.baseOffset = distance(afterStamp, hostTime);
        data.baselineTaken = true;
        data.baselineTime = afterStamp;
        data.lagReported = 0;
        data.baselineStale = false;
    }
    const int64_t d = distance(afterStamp, hostTime);
    if (d < data.baseOffset)
        return {};
    // With a base of 40, a distance of 700 and 500 already reported, the lag is 160.
    const int64_t lag = d - data.baseOffset - data.lagReported;
    if (lag <= static_cast<int64_t>(data.lagThreshold))
        return {};
    return {lag, true};
}

std::optional<DCChangeReport> DCSampleBatch(DCProcessingData& data, DCBatchLag lag, uint64_t afterStamp, uint64_t now,
                                            uint64_t bytes, uint64_t requests)
{
    int64_t byteRate = 0;
    int64_t requestRate = 0;
    const uint64_t elapsed = DCElapsed(afterStamp, now);
    // A shorter batch leaves the ring alone and both rates at 0, so it can still report lag or a
    // stale baseline but no rate change.
    if (elapsed >= ShortestSample) {
        data.ringIndex = data.ringIndex >= RingSize - 1 ? 0 : data.ringIndex + 1;
        data.samples[data.ringIndex] = DCProcessingSample{bytes, requests, elapsed};
        // Unused slots have 0 milliseconds, so rates appear only once all five slots are filled.
        const bool full = std::all_of(std::begin(data.samples), std::end(data.samples),
                                      [](const DCProcessingSample& s) { return s.milliseconds != 0; });
        if (full) {
            DCProcessingSample sum;
            for (const DCProcessingSample& s : data.samples) {
                sum.bytes += s.bytes;
                sum.requests += s.requests;
                sum.milliseconds += s.milliseconds;
            }
            byteRate = rate(sum.bytes, sum.milliseconds);
            requestRate = rate(sum.requests, sum.milliseconds);
        }
    }

    const bool byteRateChanged = outside(byteRate, data.lastByteRate, data.byteRateTolerance);
    const bool requestRateOut = outside(requestRate, data.lastRequestRate, data.requestRateTolerance);
    if (!(requestRateOut || byteRateChanged || lag.reportable || data.baselineStale))
        return std::nullopt;
    if (DCElapsed(data.windowStart, now) > ReportWindow) {
        data.windowStart = now;
        data.reportsInWindow = 0;
    }
    // Returns before any last value changes, so a rate change held back here is compared with the
    // same old rate next time. A limit of 0 stops every report.
    if (data.reportsInWindow >= data.reportsPerSecond)
        return std::nullopt;

    if (requestRateOut)
        data.lastRequestRate = requestRate;
    if (byteRateChanged)
        data.lastByteRate = byteRate;
    const int64_t carried = lag.reportable ? lag.lag : 0;
    data.lastLag = carried;
    ++data.reportsInWindow;
    data.lagReported += carried;
    return DCChangeReport{carried, data.lastByteRate, data.lastRequestRate, data.baselineStale};
}
