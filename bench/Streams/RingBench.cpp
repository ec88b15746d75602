// Throughput of a 32 KB ring between a writing and a reading thread, in 4 KB and 64-byte writes
// read 4 KB at a time, beside a plain single-producer single-consumer ring of the same size
// between the same two threads (goal: at least 0.7 of it). Each thread has a processor of its
// own; the writing thread and both rings are made once and serve every pass, so that a pass
// measures the rings and not a thread's start or a new ring's first touches; both rings'
// storage and the passes' blocks lie at fixed page offsets. Every iteration sends the same
// bytes through both rings back to back, the two taking turns at going first; the figure is the
// median of the pairs' ratios, so that a pass that other work on the machine slowed does not
// decide it. After the table it prints the ratios as labelled lines.

#include "Streams/CircularByteArrayInputStream.h"
#include "Streams/CircularByteArrayOutputStream.h"
#include "Streams/RingAccess.h"
#include "Streams/tagBUFFERINFO.h"
#include "bench/support/FigureReporter.h"
#include "bench/support/PairedPasses.h"

#include "jutl/FutexWord.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRingSize = 32768;

// Zeroed bytes that start a page of their own. The rings' storage and the passes' source and
// destination blocks are placed so: where the heap put them, the figures moved with whatever
// the process had allocated before (the 64-byte pairs gave 0.9 after the 4 KB ones and 1.4 run
// alone), since the copies' relative page offsets decide how often their loads and stores alias.
class PageBlock {
public:
    explicit PageBlock(std::size_t size)
        : m_bytes(static_cast<unsigned char*>(std::aligned_alloc(PageSize, (size + PageSize - 1) / PageSize * PageSize)))
    {
        if (m_bytes == nullptr)
            throw std::bad_alloc();
        std::memset(m_bytes, 0, size);
    }
    ~PageBlock() { std::free(m_bytes); }
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    unsigned char* data() const { return m_bytes; }

private:
    static constexpr std::size_t PageSize = 4096;
    unsigned char* m_bytes;
};
constexpr int kReadSize = 4096;
constexpr int kPairs = 31;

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
    PageBlock m_storage;
    tagBUFFERINFO m_info;
    Mutex m_mutex;
    Signal m_space;
    Signal m_data;
    CircularByteArrayInputStream m_reader;
    CircularByteArrayOutputStream m_writer;
};

// The peer: the least that a ring whose ends may sleep must do. Each position has a cache line
// of its own and is published without a lock; each side keeps the other's position as ours
// does (the writer looks at the read position only when short of room, the reader at the write
// position on every read). A side that finds the ring full or empty spins as long as ours,
// then says it sleeps and sleeps on a futex word until the other side wakes it once: the
// writer until the same room is there that ours waits for. Because either side may sleep, each
// publish is followed by a look at the other's sleeper word, ordered after it, as in ours. One
// byte stays free, as in ours.
class PlainRing {
public:
    PlainRing() : m_storage(kRingSize) {}

    void write(const unsigned char* b, int n)
    {
        int at = m_writeOwn;
        int room = freeSpace(m_readSeen, at);
        if (room < n)
            room = freeSpace(m_readSeen = ring::peek(m_read), at);
        while (n > 0) {
            if (room == 0)
                room = waitForRoom(at, std::min(kRingSize / 2, n));
            const int run = std::min({room, kRingSize - at, n});
            std::memcpy(m_storage.data() + at, b, static_cast<std::size_t>(run));
            at = (at + run) % kRingSize;
            b += run;
            n -= run;
            room -= run;
        }
        m_writeOwn = at;
        publishWrite(at);
    }

    int read(unsigned char* b, int n)
    {
        const int at = m_readOwn;
        int held = used(at, ring::peek(m_write));
        if (held == 0)
            held = waitForData(at);
        const int count = std::min(held, n);
        const int first = std::min(count, kRingSize - at);
        std::memcpy(b, m_storage.data() + at, static_cast<std::size_t>(first));
        std::memcpy(b + first, m_storage.data(), static_cast<std::size_t>(count - first));
        m_readOwn = (at + count) % kRingSize;
        publishRead(m_readOwn);
        return count;
    }

private:
    static int used(int readPosition, int writePosition)
    {
        return ring::used(readPosition, writePosition, kRingSize);
    }
    static int freeSpace(int readPosition, int writePosition)
    {
        return ring::freeSpace(readPosition, writePosition, kRingSize);
    }

    void publishWrite(int at)
    {
        ring::publish(m_write, at);
        std::atomic<std::uint32_t>& sleeper = m_readerSleeps.word();
        if (sleeper.load() != 0 && sleeper.exchange(0) != 0)
            corvane::FutexWord::wake(&sleeper, 1);
    }

    void publishRead(int at)
    {
        ring::publish(m_read, at);
        std::atomic<std::uint32_t>& wanted = m_writerWants.word();
        std::uint32_t seen = wanted.load();
        if (seen != 0 && freeSpace(at, ring::peek(m_write)) >= static_cast<int>(seen) &&
            wanted.compare_exchange_strong(seen, 0))
            corvane::FutexWord::wake(&wanted, 1);
    }

    // On a full ring: publishes what was written, spins, then sleeps until wanted bytes are
    // free. Returns the room there is.
    int waitForRoom(int at, int wanted)
    {
        publishWrite(at);
        if (ring::movesSoon(m_read, m_readSeen))
            return freeSpace(m_readSeen = ring::peek(m_read), at);
        std::atomic<std::uint32_t>& word = m_writerWants.word();
        word.store(static_cast<std::uint32_t>(wanted));
        while (freeSpace(m_readSeen = ring::peek(m_read), at) < wanted)
            m_writerWants.waitWhile(static_cast<std::uint32_t>(wanted), nullptr);
        word.store(0);
        return freeSpace(m_readSeen, at);
    }

    // On an empty ring: spins, then sleeps until bytes arrive. Returns the bytes held.
    int waitForData(int at)
    {
        if (ring::movesSoon(m_write, at))
            return used(at, ring::peek(m_write));
        std::atomic<std::uint32_t>& word = m_readerSleeps.word();
        word.store(1);
        int held;
        while ((held = used(at, ring::peek(m_write))) == 0)
            m_readerSleeps.waitWhile(1, nullptr);
        word.store(0);
        return held;
    }

    PageBlock m_storage;
    alignas(64) int m_read = 0;
    alignas(64) int m_write = 0;
    alignas(64) corvane::FutexWord m_readerSleeps;
    corvane::FutexWord m_writerWants;
    // Each side's own: its position and what it last saw of the other's.
    alignas(64) int m_writeOwn = 0;
    int m_readSeen = 0;
    alignas(64) int m_readOwn = 0;
};

// The processors this program may run on; each of the two threads takes one of its own.
std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                processors.push_back(cpu);
    return processors;
}

void pinTo(int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

struct Processors {
    int reader;
    int writer;
};

Processors chooseProcessors()
{
    const std::vector<int> allowed = allowedProcessors();
    if (allowed.empty())
        return {-1, -1};
    return {allowed.front(), allowed.size() > 1 ? allowed[1] : allowed.front()};
}

const Processors g_processors = chooseProcessors();

using Clock = std::chrono::steady_clock;

// The writing side of every pass: one thread, started and pinned once, that sleeps between
// passes and runs each pass's writes when the reading thread hands them over. A thread made
// for each pass put its start-up, its pinning and the first touches of a new stack into each
// pass's time, which at 4 KB writes was a tenth of a pass and varied from pass to pass.
class Writer {
public:
    Writer() : m_thread([this] { run(); }) {}
    ~Writer()
    {
        m_last = true;
        start([] {});
        m_thread.join();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts job on the writing thread; returns at once.
    void start(std::function<void()> job)
    {
        m_job = std::move(job);
        advance(m_started);
    }
    // Waits until the job started last has returned.
    void finish()
    {
        // The count is read once per round: a wait on a second reading could begin after the
        // job's end and sleep through its only wake-up.
        for (std::uint32_t done; (done = m_finished.word().load()) != m_started.word().load();)
            m_finished.waitWhile(done, nullptr);
    }

private:
    static void advance(corvane::FutexWord& turn)
    {
        turn.word().fetch_add(1);
        corvane::FutexWord::wake(&turn.word(), 1);
    }
    void run()
    {
        if (g_processors.writer >= 0)
            pinTo(g_processors.writer);
        for (std::uint32_t done = 0;; ++done) {
            while (m_started.word().load() == done)
                m_started.waitWhile(done, nullptr);
            if (m_last)
                return;
            m_job();
            advance(m_finished);
        }
    }

    // Set by the reading thread while no job runs (m_last: the thread is to end); the change of
    // the started count publishes them.
    std::function<void()> m_job;
    bool m_last = false;
    corvane::FutexWord m_started;
    corvane::FutexWord m_finished;
    std::thread m_thread;
};

// Bytes of one pass: enough that the hand-over to the writing thread and the first and last
// round of the ring are a small part of it at either write size.
constexpr long long kBytesPerPass = 64LL << 20;

// The writing thread writes kBytesPerPass in writes of writeSize while this one reads them.
// Returns the seconds the pass took.
template <class Ring>
double pass(Writer& writer, Ring& ring, int writeSize)
{
    // The source and the destination start a quarter and a half page into their pages, so that
    // neither copy's loads and stores keep meeting at the same page offset.
    static const PageBlock source(4096 + 1024);
    static const PageBlock destination(kReadSize + 2048);
    const unsigned char* const block = source.data() + 1024;
    unsigned char* const in = destination.data() + 2048;
    const Clock::time_point start = Clock::now();
    writer.start([&ring, block, writeSize] {
        for (long long sent = 0; sent < kBytesPerPass; sent += writeSize)
            ring.write(block, writeSize);
    });
    for (long long got = 0; got < kBytesPerPass;)
        got += ring.read(in, kReadSize);
    writer.finish();
    benchmark::DoNotOptimize(in);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::map<int, double> g_ratios;

void BM_RingPair(benchmark::State& state)
{
    const int writeSize = static_cast<int>(state.range(0));
    if (g_processors.reader >= 0)
        pinTo(g_processors.reader);
    // Each ring is built once, on the heap, and warmed by a pass of its own before the pairs.
    Writer writer;
    auto ourRing = std::make_unique<OurRing>();
    auto plainRing = std::make_unique<PlainRing>();
    pass(writer, *ourRing, writeSize);
    pass(writer, *plainRing, writeSize);
    double ours = 0;
    double plain = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto [ourTime, plainTime] = alternatingPair(
            ratios.size(), [&] { return pass(writer, *ourRing, writeSize); },
            [&] { return pass(writer, *plainRing, writeSize); });
        ours += ourTime;
        plain += plainTime;
        ratios.push_back(plainTime / ourTime);
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(kBytesPerPass);
    state.counters["ours_GB/s"] = bytes / ours / 1e9;
    state.counters["plain_GB/s"] = bytes / plain / 1e9;
    state.counters["min_ratio"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio"] = medianOf(ratios);
    g_ratios[writeSize] = medianOf(ratios);
}

BENCHMARK(BM_RingPair)->Arg(4096)->Arg(64)->Iterations(kPairs)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& [writeSize, label] : {std::pair{4096, "4 KB"}, std::pair{64, "64 B"}}) {
        auto found = g_ratios.find(writeSize);
        if (found != g_ratios.end())
            std::printf("ring %s writes vs plain SPSC ring: %.2f (goal >= 0.7)\n", label, found->second);
    }
    benchmark::Shutdown();
    return 0;
}
