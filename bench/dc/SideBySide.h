#pragma once
// Times our side and its peer alternately in every iteration of a benchmark, on the same data.

#include <benchmark/benchmark.h>

#include <chrono>

using BenchClock = std::chrono::steady_clock;

inline double seconds(BenchClock::duration d) { return std::chrono::duration<double>(d).count(); }

struct SideBySideTimes {
    double ours = 0;  // seconds over all iterations
    double peer = 0;
    // R: the peer's time over ours.
    double ratio() const { return peer / ours; }
};

template <typename Ours, typename Peer>
SideBySideTimes timeSideBySide(benchmark::State& state, Ours ours, Peer peer)
{
    BenchClock::duration ourTime{}, peerTime{};
    for (auto _ : state) {
        const auto start = BenchClock::now();
        ours();
        const auto middle = BenchClock::now();
        peer();
        ourTime += middle - start;
        peerTime += BenchClock::now() - middle;
        benchmark::ClobberMemory();
    }
    state.counters["R"] = seconds(peerTime) / seconds(ourTime);
    return SideBySideTimes{seconds(ourTime), seconds(peerTime)};
}
