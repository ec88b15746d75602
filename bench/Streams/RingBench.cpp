// Throughput of a 32 KB ring between a writing and a reading thread, in 4 KB and 64-byte
// writes (goal: at least 2 GB/s for 4 KB writes), beside memcpy of the same blocks.

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/tagBUFFERINFO.h"

#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kRingSize = 32768;
constexpr long long kBytesPerIteration = 16LL << 20;
constexpr int kReadSize = 4096;

void BM_Ring(benchmark::State& state)
{
    const int writeSize = static_cast<int>(state.range(0));
    std::vector<unsigned char> storage(kRingSize);
    tagBUFFERINFO info{0, 0, kRingSize, 0, storage.data()};
    Mutex mutex;
    Signal space;
    Signal data;
    CircularByteArrayInputStream reader;
    CircularByteArrayOutputStream writer;
    reader.init(&mutex, &space, &data, &info);
    writer.init(&mutex, &space, &data, &info);
    const std::vector<unsigned char> block(static_cast<std::size_t>(writeSize), 0x5A);
    std::vector<unsigned char> in(kReadSize);

    for (auto _ : state) {
        std::thread producer([&] {
            for (long long sent = 0; sent < kBytesPerIteration; sent += writeSize)
                writer.write(block.data(), 0, writeSize);
        });
        for (long long got = 0; got < kBytesPerIteration;)
            got += reader.read(in.data(), 0, kReadSize);
        producer.join();
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

void BM_Memcpy(benchmark::State& state)
{
    const auto writeSize = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> ring(kRingSize);
    const std::vector<unsigned char> block(writeSize, 0x5A);
    std::vector<unsigned char> in(writeSize);
    for (auto _ : state) {
        for (long long sent = 0; sent < kBytesPerIteration; sent += static_cast<long long>(writeSize)) {
            const std::size_t at = static_cast<std::size_t>(sent) % (kRingSize - writeSize);
            std::memcpy(ring.data() + at, block.data(), writeSize);
            std::memcpy(in.data(), ring.data() + at, writeSize);
        }
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

BENCHMARK(BM_Ring)->Arg(4096)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(4096)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
