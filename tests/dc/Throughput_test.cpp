#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dc/DCThroughput.h"

namespace {

DCProcessingData thresholds(uint64_t lag, uint64_t byteTolerance, uint64_t requestTolerance, uint64_t perSecond)
{
    DCProcessingData data;
    data.lagThreshold = lag;
    data.byteRateTolerance = byteTolerance;
    data.requestRateTolerance = requestTolerance;
    data.reportsPerSecond = perSecond;
    return data;
}

// One batch as the component runs it: the lag before its requests at t1, the sample at t1 + ms.
std::optional<DCChangeReport> batch(DCProcessingData& data, uint32_t hostTime, uint64_t t1, uint64_t ms,
                                    uint64_t bytes = 0, uint64_t requests = 0, int64_t acknowledged = 0,
                                    int reset = 0)
{
    const DCBatchLag lag = DCPrepareLag(data, hostTime, acknowledged, reset, t1);
    auto report = DCSampleBatch(data, lag, t1, t1 + ms, bytes, requests);
    data.lastBatchEnd = t1 + ms;
    return report;
}

TEST(Throughput, ShortBatchesLeaveTheRingAndRatesNeedFiveSamples)
{
    DCProcessingData data = thresholds(0xFFFFFFFF, 0, 0, 100);
    EXPECT_FALSE(batch(data, 0, 1000, 50, 5000, 50));
    EXPECT_EQ(data.ringIndex, 0);
    for (const DCProcessingSample& s : data.samples)
        EXPECT_EQ(s.milliseconds, 0u);
    uint64_t t = 1100;
    for (int i = 0; i < 4; ++i, t += 100)
        EXPECT_FALSE(batch(data, 0, t, 100, 1000, 10)) << i;
    // Five samples of 1000 bytes and 10 requests in 100 ms: 10000 bytes and 100 requests a second.
    auto report = batch(data, 0, t, 100, 1000, 10);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->byteRate, 10000);
    EXPECT_EQ(report->requestRate, 100);
    EXPECT_EQ(report->lag, 0);
    EXPECT_FALSE(report->stale);
    EXPECT_EQ(data.ringIndex, 0) << "the fifth sample wraps to the first entry";
}

TEST(Throughput, LargeSumsAreDividedBeforeTheyAreMultiplied)
{
    DCProcessingData data = thresholds(0xFFFFFFFF, 0, 0, 100);
    std::optional<DCChangeReport> report;
    for (int i = 0; i < 5; ++i)
        report = batch(data, 0, 1000 + 1000 * i, 300, 1000001, 1);
    ASSERT_TRUE(report);
    // 5000005 bytes in 1500 ms: (5000005 / 1500) * 1000, not 5000005000 / 1500.
    EXPECT_EQ(report->byteRate, 3333000);
    EXPECT_EQ(report->requestRate, 3);
}

TEST(Throughput, ReportsPerWindowAreLimitedAndAWithheldReportStoresNothing)
{
    DCProcessingData data = thresholds(0xFFFFFFFF, 0, 0, 2);
    uint64_t t = 10000;
    for (int i = 0; i < 4; ++i, t += 100)
        batch(data, 0, t, 100, 1000, 10);
    struct Step {
        uint64_t bytes;
        uint64_t wait;  // ms before the batch
        std::optional<int64_t> byteRate;
    };
    const Step steps[] = {
        {1000, 0, 10000},         // the window restarts: first report
        {2000, 0, 12000},         // second report in the window
        {3000, 0, std::nullopt},  // third within 1000 ms: withheld
        {3000, 1000, 20000},      // a new window: 10000 bytes in the ring's 500 ms
    };
    for (const Step& s : steps) {
        t += s.wait;
        const auto report = batch(data, 0, t, 100, s.bytes, 10);
        t += 100;
        ASSERT_EQ(report.has_value(), s.byteRate.has_value()) << s.bytes;
        if (report) {
            EXPECT_EQ(report->byteRate, *s.byteRate);
        } else {
            EXPECT_EQ(data.lastByteRate, 12000) << "withheld rates are not the last ones";
        }
    }
}

TEST(Throughput, AConstantHostClockGivesAGrowingLagReportedUntilAcknowledged)
{
    DCProcessingData data = thresholds(150, 0xFFFFFFFF, 0xFFFFFFFF, 100);
    struct Step {
        uint64_t t1;
        int64_t acknowledged;
        std::optional<int64_t> lag;
    };
    const Step steps[] = {
        {5000, 0, std::nullopt},  // the baseline: offset 4000
        {5100, 0, std::nullopt},  // 100, at most the threshold
        {5200, 0, 200},           // above it: reported
        {5300, 0, std::nullopt},  // 300 less the 200 reported
        {5400, 0, 200},
        {5500, 400, 500},         // the host took 400 into account
    };
    for (const Step& s : steps) {
        const auto report = batch(data, 1000, s.t1, 10, 0, 0, s.acknowledged);
        ASSERT_EQ(report.has_value(), s.lag.has_value()) << s.t1;
        if (report) {
            EXPECT_EQ(report->lag, *s.lag) << s.t1;
        }
    }
    EXPECT_EQ(data.lagReported, 500);
}

TEST(Throughput, AnIdleGapRetakesTheBaselineUnlessItIsTooOld)
{
    DCProcessingData data = thresholds(150, 0xFFFFFFFF, 0xFFFFFFFF, 100);
    EXPECT_FALSE(batch(data, 1000, 5000, 10));
    // 390 ms idle: a new baseline, so the 400 ms the host fell behind is no lag.
    EXPECT_FALSE(batch(data, 1000, 5400, 10));
    EXPECT_EQ(data.baselineTime, 5400u);

    // Idle again when the baseline is more than 300000 ms old: it stays and is stale.
    const uint64_t late = 5400 + 300001;
    data.lastBatchEnd = late - 251;
    const auto report = batch(data, static_cast<uint32_t>(late - 4400), late, 10);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->stale);
    EXPECT_EQ(data.baselineTime, 5400u);

    // The host's reset flag takes a new baseline and clears the stale flag.
    EXPECT_FALSE(batch(data, 1000, late + 100, 10, 0, 0, 0, 1));
    EXPECT_FALSE(data.baselineStale);
}

TEST(Throughput, NothingIsReportedBeforeTheSessionsThresholdsArrive)
{
    DCProcessingData data;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(batch(data, 0, 1000 + 500 * i, 100 + i, 100000 * i, 1000)) << i;
}

TEST(Throughput, ElapsedTimeOverAClockThatWentBack)
{
    EXPECT_EQ(DCElapsed(100, 350), 250u);
    EXPECT_EQ(DCElapsed(0xFFFFFFF0u, 0x10u), 0x1Fu);
}

}  // namespace
