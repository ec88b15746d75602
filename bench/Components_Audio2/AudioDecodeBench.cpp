// A 60 s 44.1 kHz stereo stream made by oggenc, decoded to 16-bit PCM by the audio client (its
// chunk queue, decoder thread and buffer writes, in 4 KB chunks, onto an output that plays
// every buffer at once) and by libvorbisfile's ov_read loop, which oggdec runs, over the same
// bytes in the same run. The counter ratio is the client's speed over libvorbisfile's (goal: at
// least 0.8).

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "Components/Audio2/AudioClientMac.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the file once, on the first call, and shares the bytes from then on. A file that cannot be
// opened gives an empty vector, which BM_DecodeStream checks for.
std::vector<unsigned char> const& stream()
{
    static std::vector<unsigned char> const bytes = [] {
        std::ifstream in(AUDIO_BENCH_STREAM, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Counts the bytes it is given and hands every buffer back at once; wakes the benchmark when
// the whole stream has arrived.
class CountingOutputs {
public:
    explicit CountingOutputs(unsigned long expected) : m_expected(expected) {}

    // The maker and its outputs refer back to this object, so it has to outlive the client that
    // holds them.
    AudioOutputMaker maker()
    {
        return [this](int, int, AudioOutputCallback callback, void* userData) -> std::unique_ptr<AudioOutput> {
            return std::make_unique<Output>(*this, callback, userData);
        };
    }
    void waitForAll()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate is tested before sleeping, so a stream that arrived in full before this
        // call is not missed.
        m_done.wait(guard, [this] { return m_bytes >= m_expected; });
    }

private:
    class Output : public AudioOutput {
    public:
        Output(CountingOutputs& owner, AudioOutputCallback callback, void* userData)
            : m_owner(owner), m_callback(callback), m_userData(userData)
        {
        }
        AudioOutputBuffer* allocateBuffer(unsigned int capacity) override
        {
            // Each buffer is allocated on its own, so the pointer handed out stays valid while the
            // vector grows, until dispose or the output's end.
            m_buffers.push_back(std::make_unique<AudioOutputBuffer>(capacity));
            return m_buffers.back().get();
        }
        bool enqueue(AudioOutputBuffer* buffer) override
        {
            benchmark::DoNotOptimize(buffer->data[0]);
            // Counted before the callback, since the buffer belongs to the client again from then
            // on and its byteSize may change. The callback runs inside enqueue, on the caller's
            // thread and without m_lock held, so no playback time enters the measurement.
            m_owner.add(buffer->byteSize);
            m_callback(m_userData, this, buffer);
            return true;
        }
        bool start() override { return true; }
        void stop(bool) override {}
        void setVolume(float) override {}
        void dispose() override { m_buffers.clear(); }
        unsigned int underruns() const override { return 0; }

    private:
        CountingOutputs& m_owner;
        AudioOutputCallback m_callback;
        void* m_userData;
        std::vector<std::unique_ptr<AudioOutputBuffer>> m_buffers;
    };

    void add(unsigned long bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bytes += bytes;
        if (m_bytes >= m_expected)
            m_done.notify_all();
    }

    unsigned long const m_expected;
    std::mutex m_lock;
    std::condition_variable m_done;
    unsigned long m_bytes = 0;
};

// libvorbisfile over the bytes in memory.
struct MemorySource {
    std::vector<unsigned char> const* bytes;
    size_t at = 0;

    // Follows fread's contract, as libvorbisfile expects. With 10000 bytes left, requests for 8192
    // items of size 1 return 8192, then 1808, then 0, which marks the end.
    static size_t read(void* out, size_t size, size_t count, void* self)
    {
        auto* source = static_cast<MemorySource*>(self);
        size_t n = std::min(size * count, source->bytes->size() - source->at);
        std::memcpy(out, source->bytes->data() + source->at, n);
        source->at += n;
        return size == 0 ? 0 : n / size;
    }
};

unsigned long decodeWithVorbisfile(std::vector<unsigned char> const& bytes)
{
    MemorySource source{&bytes};
    OggVorbis_File file;
    // Without a seek function libvorbisfile treats the source as a plain stream and reads it front
    // to back; without a close function it leaves the source to its owner.
    ov_callbacks callbacks{&MemorySource::read, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
        return 0;
    char pcm[4096];
    unsigned long total = 0;
    int section = 0;
    long n;
    // The arguments ask for little-endian, 2-byte, signed samples. ov_read may fill less than the
    // buffer, so its result is what counts; 0 at the end and a negative error both stop the loop.
    while ((n = ov_read(&file, pcm, sizeof(pcm), 0, 2, 1, &section)) > 0) {
        benchmark::DoNotOptimize(pcm[0]);
        total += static_cast<unsigned long>(n);
    }
    ov_clear(&file);
    return total;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Opening and clearing the decoder fall inside the measured time, along with the decoding.
double timeVorbisfile(std::vector<unsigned char> const& bytes)
{
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(decodeWithVorbisfile(bytes));
    return seconds(Clock::now() - start);
}

// Each iteration sends the whole stream through a new client and through libvorbisfile, each timed
// by the steady clock. The ratio comes from the summed times: 80 ms for libvorbisfile against 100
// ms for the client gives 0.8.
void BM_DecodeStream(benchmark::State& state)
{
    std::vector<unsigned char> const& bytes = stream();
    if (bytes.empty()) {
        state.SkipWithError("the benchmark's stream is missing");
        return;
    }
    // An untimed pass that yields the PCM size at which waitForAll lets go of the benchmark.
    unsigned long const pcmBytes = decodeWithVorbisfile(bytes);
    double ours = 0;
    double theirs = 0;
    bool vorbisfileFirst = false;
    for (auto _ : state) {
        // Declared before the client, so it is destroyed after it, also when the loop body is left
        // early.
        CountingOutputs outputs(pcmBytes);
        auto client = std::make_unique<AudioClientMac>(outputs.maker(), [] { return 0ull; });
        WAVEFORMATEX format;
        format.nChannels = 2;
        client->audioOpen(&format);

        // The two sides take turns going first, so that neither always meets a cold cache.
        if (vorbisfileFirst)
            theirs += timeVorbisfile(bytes);
        Clock::time_point start = Clock::now();
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            // The last chunk takes what remains: 9000 bytes would go in as 4096, 4096 and 808.
            size_t n = std::min<size_t>(4096, bytes.size() - at);
            void* chunk = std::malloc(n);
            std::memcpy(chunk, bytes.data() + at, n);
            client->addBlockToQueue(chunk, n);
        }
        // The decoding runs on the client's own thread, so the clock may stop only when the last
        // PCM byte has reached the output, not when the last chunk is queued.
        outputs.waitForAll();
        ours += seconds(Clock::now() - start);
        if (!vorbisfileFirst)
            theirs += timeVorbisfile(bytes);
        vorbisfileFirst = !vorbisfileFirst;

        // Destroying the client stays out of the benchmark's reported time; ours and theirs were
        // summed before this point.
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
    state.counters["ratio"] = theirs / ours;
    state.counters["client_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["vorbisfile_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    std::printf("audio decode ratio (client over libvorbisfile, goal >= 0.8): %.3f\n", theirs / ours);
}

}  // namespace

// An even number of iterations lets each side go first equally often, 8 times out of 16.
BENCHMARK(BM_DecodeStream)->Unit(benchmark::kMillisecond)->Iterations(16);

BENCHMARK_MAIN();
