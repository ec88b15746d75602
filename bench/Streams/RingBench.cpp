// Throughput of a 32 KB ring between a writing and a reading thread, in 4 KB and 64-byte writes
// read 4 KB at a time (goal: at least 2 GB/s for 4 KB writes), beside a plain single-producer
// single-consumer ring of the same size between the same two threads (goal: at least 0.7 of
// it). After the table it prints the ratios as labelled lines.

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/tagBUFFERINFO.h"
#include "bench/support/FigureReporter.h"

#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kRingSize = 32768;
constexpr long long kBytesPerIteration = 16LL << 20;
constexpr int kReadSize = 4096;

// Our ring: the two stream ends over one record, its mutex and its two signals.
class OurRing {
public:
    OurRing() : m_storage(kRingSize), m_info{0, 0, kRingSize, 0, m_storage.data(), 0}
    {
        m_reader.init(&m_mutex, &m_space, &m_data, &m_info);
        m_writer.init(&m_mutex, &m_space, &m_data, &m_info);
    }
    void write(const unsigned char* b, int n) { m_writer.write(b, 0, n); }
    int read(unsigned char* b, int n) { return m_reader.read(b, 0, n); }

private:
    std::vector<unsigned char> m_storage;
    tagBUFFERINFO m_info;
    Mutex m_mutex;
    Signal m_space;
    Signal m_data;
    CircularByteArrayInputStream m_reader;
    CircularByteArrayOutputStream m_writer;
};

// The peer: two atomic positions and no lock; a side that finds the ring full or empty spins a
// while, then yields, until the other side moves. One byte stays free, as in ours.
class PlainRing {
public:
    PlainRing() : m_storage(kRingSize) {}

    void write(const unsigned char* b, int n)
    {
        while (n > 0) {
            const int at = m_write.load(std::memory_order_relaxed);
            int room = 0;
            for (int tries = 0; (room = kRingSize - 1 - used(m_read.load(std::memory_order_acquire), at)) == 0; ++tries)
                pause(tries);
            const int run = std::min({room, kRingSize - at, n});
            std::memcpy(m_storage.data() + at, b, static_cast<std::size_t>(run));
            m_write.store((at + run) % kRingSize, std::memory_order_release);
            b += run;
            n -= run;
        }
    }

    int read(unsigned char* b, int n)
    {
        const int at = m_read.load(std::memory_order_relaxed);
        int held = 0;
        for (int tries = 0; (held = used(at, m_write.load(std::memory_order_acquire))) == 0; ++tries)
            pause(tries);
        const int count = std::min(held, n);
        const int first = std::min(count, kRingSize - at);
        std::memcpy(b, m_storage.data() + at, static_cast<std::size_t>(first));
        std::memcpy(b + first, m_storage.data(), static_cast<std::size_t>(count - first));
        m_read.store((at + count) % kRingSize, std::memory_order_release);
        return count;
    }

private:
    static int used(int readPosition, int writePosition)
    {
        return (writePosition - readPosition + kRingSize) % kRingSize;
    }
    static void pause(int tries)
    {
        if (tries < 1000) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }

    std::vector<unsigned char> m_storage;
    alignas(64) std::atomic<int> m_read{0};
    alignas(64) std::atomic<int> m_write{0};
};

// One thread writes kBytesPerIteration in writes of the benchmark's size, this one reads them.
template <class Ring>
void pass(benchmark::State& state)
{
    const int writeSize = static_cast<int>(state.range(0));
    Ring ring;
    const std::vector<unsigned char> block(static_cast<std::size_t>(writeSize), 0x5A);
    std::vector<unsigned char> in(kReadSize);
    for (auto _ : state) {
        std::thread producer([&] {
            for (long long sent = 0; sent < kBytesPerIteration; sent += writeSize)
                ring.write(block.data(), writeSize);
        });
        for (long long got = 0; got < kBytesPerIteration;)
            got += ring.read(in.data(), kReadSize);
        producer.join();
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
}

void BM_Ring(benchmark::State& state)
{
    pass<OurRing>(state);
}

void BM_PlainRing(benchmark::State& state)
{
    pass<PlainRing>(state);
}

BENCHMARK(BM_Ring)->Arg(4096)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRing)->Arg(4096)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* size : {"4096", "64"}) {
        const double ours = reporter.rate(std::string("BM_Ring/") + size);
        const double plain = reporter.rate(std::string("BM_PlainRing/") + size);
        if (ours > 0 && plain > 0)
            std::printf("ring %s B writes vs plain SPSC ring: %.2f (goal >= 0.7)\n  ours %.2f GB/s, plain %.2f GB/s\n",
                        size, ours / plain, ours / 1e9, plain / 1e9);
    }
    benchmark::Shutdown();
    return 0;
}
