// A recorded stream of 1920 x 1080 frames (bench/data, written by tests/dc/replay_stream.py), each
// one batch that damages the whole screen, replayed through the display component into a headless
// session with its real object model over the in-memory channel pair; beside it in the same run, a
// memcpy of one full-HD frame per batch. Median of 9 runs, pinned to one core. Then the same stream
// once more with each request timed, and once into a recording model (decoding without drawing).

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dc/DCObjectFactory.h"
#include "dc/DisplayClient.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"
#include "bench/dc/SideBySide.h"
#include "tests/dc/fakes/DisplayFakes.h"
#include "tests/dc/support/RecordingTarget.h"
#include "tests/support/TwoTrees.h"

namespace {

constexpr unsigned int Session = 1;
constexpr long Width = 1920;
constexpr long Height = 1080;
constexpr int Runs = 9;
// The request that wraps a frame's other requests. TimedClient counts these to get the number of
// frames.
constexpr int BatchId = -43;

// Returns an empty vector when the file cannot be opened, which the benchmark tests for before it
// builds a session.
std::vector<unsigned char> load(const char* name)
{
    std::ifstream in(std::string(DC_BENCH_DATA) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Times each request inside the batches when asked, and counts the batches.
class TimedClient : public DisplayClient {
public:
    struct Kind {
        long count = 0;
        BenchClock::duration time{};
    };

    // Each request is counted and passed on to the base class. A batch also counts as a request
    // but is never timed: its time would contain that of the requests inside it, and they would be
    // counted twice.
    void processRequest(int requestId, CS_Channel* channel) override
    {
        if (requestId == BatchId) {
            ++batches;
            ++requests;
            DisplayClient::processRequest(requestId, channel);
            return;
        }
        ++requests;
        // Without timing no clock is read, so the replays behind the main figure don't pay for the
        // measurement.
        if (!timing) {
            DisplayClient::processRequest(requestId, channel);
            return;
        }
        const auto start = BenchClock::now();
        DisplayClient::processRequest(requestId, channel);
        // The first request of a kind creates its entry with zero count and time, so main finds
        // just kinds that occurred and can divide by their count.
        Kind& kind = kinds[requestId];
        kind.time += BenchClock::now() - start;
        ++kind.count;
    }
    using CS_Component::processRequest;

    bool timing = false;
    long batches = 0;
    long requests = 0;
    std::map<int, Kind> kinds;
};

// Records the calls as text like the tests' model, with the bulk data of glyph definitions,
// pictures and text summarised, so that what is timed is the decoding.
class DecodeOnlyTarget : public RecordingTarget {
public:
    // Notes the two counts alone and leaves the glyph bytes unread, so the cost of formatting does
    // not grow with the data. The two overrides below do the same.
    void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char*) override
    {
        calls.push_back("setFontGlyphs " + std::to_string(count) + " " + std::to_string(byteCount));
    }
    void createDefinedSurface(unsigned long id, long w, long h, unsigned long bytes, long, int, unsigned long,
                              const unsigned char*, unsigned long, unsigned long, const unsigned long*) override
    {
        calls.push_back("createDefinedSurface " + std::to_string(id) + " " + std::to_string(w) + "x" +
                        std::to_string(h) + " " + std::to_string(bytes));
    }
    void drawText(unsigned long gc, unsigned long s, unsigned long n, const unsigned int*, unsigned long,
                  const int*, unsigned long, const int*, const DCRect*, unsigned int, const DCRect*) override
    {
        calls.push_back("drawText " + std::to_string(gc) + " " + std::to_string(s) + " " + std::to_string(n));
    }
};

// The table is built at the first call. Ids it lacks are reported as "other" instead of failing,
// so a stream with further requests still prints.
const char* kindName(int id)
{
    static const std::map<int, const char*> names = {
        {-56, "define surface"}, {-48, "destroy surface"}, {-46, "surface copy"}, {-45, "text"},
        {-41, "fill rectangle"}, {-40, "fill rectangles"}, {-32, "background colour"}, {-22, "current surface"},
        {-16, "foreground colour"}, {-15, "pattern"},
    };
    auto it = names.find(id);
    return it != names.end() ? it->second : "other";
}

// Carries the results from the benchmark to main, which prints after the session is gone. A replay
// of 0 means that nothing was measured.
struct Figures {
    double replay = 0;  // median seconds of the stream
    double memcpy = 0;
    double decode = 0;
    long frames = 0;
    long requests = 0;
    size_t bytes = 0;
    std::map<int, TimedClient::Kind> kinds;
    std::string error;
};
Figures g_figures;

class ReplaySession {
public:
    // The members are built in declaration order: the shell, then the channel trees, then the
    // client, which needs both. The session's screen rectangle is set before the component is
    // attached.
    ReplaySession() : trees(CS_Version(4, 0, 3, 0), CS_Channel::BufferSize)
    {
        shell.sessions[Session].screen = DCRect{0, 0, Width - 1, Height - 1};
        trees.b.channel->keepSent(false);
        client = attachComponent<TimedClient>(trees.b.owner(), 5, DisplayClient::m_className,
                                              DisplayClient::m_peerClassName);
    }
    ~ReplaySession() { client->release(); }

    // Runs every request of the stream; the seconds it took.
    double replay(std::vector<unsigned char> const& stream)
    {
        MemoryChannel& channel = *trees.b.channel;
        // The whole stream is put into the channel before the clock starts, so delivery is not
        // timed and the loop never waits for data.
        channel.deliver(stream);
        const auto start = BenchClock::now();
        // Each pass reads one request id and leaves the arguments to the client. A request must
        // consume exactly its own arguments, or the next id would be read from the wrong place. An
        // empty stream ends at once.
        while (channel.available() > 0)
            client->processRequest(channel.readInt(), &channel);
        return seconds(BenchClock::now() - start);
    }

    // The top left pixel of the session's backing store. The session's data must exist, so call it
    // after the setup stream has been replayed.
    uint32_t firstPixel()
    {
        SessionData* state = GlobalData::findGlobalData()->findSessionData(Session);
        return state->getBackingStore()->getBits()[0];
    }

    FakeRootWindowAccess shell;
    TwoTrees trees;
    CS_RCPtr<TimedClient*> client;
};

void BM_Replay1080p(benchmark::State& state)
{
    const std::vector<unsigned char> setup = load("replay-1080p-setup.bin");
    const std::vector<unsigned char> frames = load("replay-1080p-frames.bin");
    if (setup.empty() || frames.empty()) {
        state.SkipWithError("bench/data is missing the replay; write it with tests/dc/replay_stream.py bench/data");
        return;
    }
    ReplaySession session;
    // The setup stream goes first and on its own, so its cost stays out of the figures. The pixel
    // read after it is the reference for the check that the frames really draw.
    session.replay(setup);
    const uint32_t before = session.firstPixel();
    // One replay first: it counts the stream's frames and requests and warms the caches.
    session.client->batches = 0;
    // The setup's requests were counted too, so both counters start again before the frames are
    // counted.
    session.client->requests = 0;
    session.replay(frames);
    Figures& f = g_figures;
    f.frames = session.client->batches;
    f.requests = session.client->requests;
    f.bytes = frames.size();
    // Guards against a fast but meaningless result: every frame damages the whole screen, so an
    // unchanged corner pixel is taken as nothing drawn.
    if (session.firstPixel() == before) {
        state.SkipWithError("the replay drew nothing");
        return;
    }
    std::vector<uint32_t> frameBuffer(static_cast<size_t>(Width * Height), 0x336699), copy(frameBuffer.size());
    std::vector<double> ours, peer;
    for (auto _ : state) {
        // Replay and memcpy take turns within each run, so that a drift in machine speed touches
        // both.
        for (int run = 0; run < Runs; ++run) {
            ours.push_back(session.replay(frames));
            const auto start = BenchClock::now();
            for (long frame = 0; frame < f.frames; ++frame) {
                // Changes one word before each copy, a different one per frame, so the source is
                // never the same twice running. The frame count must stay below the 2073600 words
                // of the buffer.
                frameBuffer[static_cast<size_t>(frame)] ^= 1;
                std::memcpy(copy.data(), frameBuffer.data(), frameBuffer.size() * sizeof(uint32_t));
                benchmark::ClobberMemory();
            }
            peer.push_back(seconds(BenchClock::now() - start));
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
    // With one iteration there are 9 values, and index 4 has four on either side. The two medians
    // are taken separately and may stem from different runs.
    f.replay = ours[ours.size() / 2];
    f.memcpy = peer[peer.size() / 2];

    // Timing of single requests is switched on after the main figures are settled, because its
    // clock readings slow the replay. The kinds are copied out, as the session ends with this
    // function.
    session.client->timing = true;
    session.replay(frames);
    f.kinds = session.client->kinds;
    session.client->timing = false;

    DecodeOnlyTarget recording;
    // From here on the requests go to the recording instead of the real object model. The
    // recording is destroyed before the session, so the client must let go of it below.
    session.client->setRequestTarget(&recording);
    std::vector<double> decode;
    for (int run = 0; run < Runs; ++run) {
        decode.push_back(session.replay(frames));
        // Emptied outside the timed part, so that each run starts with an empty list.
        recording.calls.clear();
    }
    session.client->setRequestTarget(nullptr);
    std::sort(decode.begin(), decode.end());
    f.decode = decode[decode.size() / 2];
    state.counters["frames/s"] = static_cast<double>(f.frames) / f.replay;
    state.counters["R"] = f.memcpy / f.replay;
}

// One iteration, as the function repeats the stream itself; letting the library choose a count
// would multiply those nine runs.
BENCHMARK(BM_Replay1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

// The benchmark's figures are steadier on one core.
void pinToOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Stays on the core the thread is already on, or takes core 0 if that cannot be found out. The
    // 0 passed below means the calling thread; threads it starts later inherit the mask.
    const int cpu = sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv)
{
    // Pinning comes first so that later threads inherit it, and headless mode is set before any
    // session is built.
    pinToOneCore();
    SetDCHeadless(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Figures& f = g_figures;
    // A skipped or filtered benchmark leaves this at 0. The test then suppresses the whole report
    // and keeps the divisions below from dividing by zero.
    if (f.replay > 0) {
        std::printf("\nreplay 1920x1080: %.1f frames/s (goal >= 120)\n", static_cast<double>(f.frames) / f.replay);
        std::printf("memcpy of one 1920x1080 frame per batch: %.1f frames/s (replay/memcpy time %.1f)\n",
                    static_cast<double>(f.frames) / f.memcpy, f.replay / f.memcpy);
        for (const auto& [id, kind] : f.kinds) {
            const double ms = seconds(kind.time) * 1e3;
            // Total milliseconds become microseconds per request: 3.00 ms over 600 requests print
            // as 5.00 us.
            std::printf("request %d (%s): %ld, %.2f ms, %.2f us per request\n", id, kindName(id), kind.count, ms,
                        ms * 1e3 / static_cast<double>(kind.count));
        }
        // The last figure is the share of the replay spent without drawing: a decode median of 0.1
        // s against a replay of 0.5 s gives 20.0%. Megabytes are decimal here.
        std::printf("decode only: %.0f requests/s, %.1f MB/s, %.1f%% of the replay's time\n",
                    static_cast<double>(f.requests) / f.decode, static_cast<double>(f.bytes) / f.decode / 1e6,
                    f.decode / f.replay * 100);
    }
    benchmark::Shutdown();
    return 0;
}
