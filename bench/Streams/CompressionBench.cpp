// Round trip of 4 KB messages through DeflaterOutputStream and InflaterInputStream (32 KB
// buffers, as a compressed connection uses them), flushed after every message or after every
// 64 KB, against raw zlib calls doing the same work in the same run. Each iteration times both
// sides on the same messages; the counter ratio_vs_zlib is our time over zlib's (goal: at most
// 1.10). Inflate alone is timed as well, since deflate's share hides it in the round trip: the
// same compressed stream read through InflaterInputStream and by zlib's inflate (goal: at most
// 1.05). After the table it prints the ratios as labelled lines.

#include "Streams/ByteArrayOutputStream.h"
#include "Streams/DeflaterOutputStream.h"
#include "Streams/InflaterInputStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kMessageSize = 4096;
constexpr int kMessagesPerRound = 16;  // 64 KB
constexpr int kStreamBuffer = 32768;

using Clock = std::chrono::steady_clock;

// Protocol-like messages: words, small numbers and some noise, compressing about 3:1.
std::vector<std::vector<unsigned char>> makeMessages()
{
    static const char* words[] = {"window", "surface", "request", "channel", "bridge", "reply", "\x01\x02", "\x80\x40"};
    // The fixed seed makes every call return the same messages, so runs can be compared and the
    // benchmarks work on the same data.
    std::mt19937 generator(42);
    // 64 messages, which are four rounds of 16; roundTrip steps through the four in turn.
    std::vector<std::vector<unsigned char>> messages(kMessagesPerRound * 4);
    for (auto& message : messages) {
        while (message.size() < kMessageSize) {
            // About one draw in four adds a single noise byte, the low byte of a fresh draw; the
            // others add a whole word.
            if (generator() % 4 == 0) {
                message.push_back(static_cast<unsigned char>(generator()));
                continue;
            }
            const char* word = words[generator() % 8];
            message.insert(message.end(), word, word + std::strlen(word));
        }
        // The last word may overshoot: at 4094 bytes, "window" makes 4100, and the cut brings it
        // back to 4096.
        message.resize(kMessageSize);
    }
    return messages;
}

// A source that replays one buffer, reloaded for every round.
class ReplayInputStream : public InputStream {
public:
    // Keeps only the pointer, so the caller's buffer must stay alive and in place until the round
    // has been read.
    void load(const unsigned char* bytes, int n)
    {
        m_bytes = bytes;
        m_size = n;
        m_pos = 0;
    }

    using InputStream::read;
    unsigned char read() override { return m_pos < m_size ? m_bytes[m_pos++] : 0xFF; }
    // Gives what is left when less than n remains: with 10000 bytes left, a request for 32768
    // returns 10000 and the next one -1.
    int read(unsigned char* b, int off, int n) override
    {
        if (m_pos >= m_size)
            return -1;
        const int count = std::min(n, m_size - m_pos);
        std::memcpy(b + off, m_bytes + m_pos, static_cast<std::size_t>(count));
        m_pos += count;
        return count;
    }
    int available() override { return m_size - m_pos; }

private:
    const unsigned char* m_bytes = nullptr;
    int m_size = 0;
    int m_pos = 0;
};

// One direction of a compressed connection through the stream classes.
class StreamPair {
public:
    StreamPair() : m_writer(&m_wire, kStreamBuffer), m_reader(&m_source, kStreamBuffer) {}

    // Only the wire buffer is emptied between rounds. The compressor and the inflater live on, as
    // on an open connection, so the reader has to take in every round's bytes in order, or the two
    // would no longer agree on the history.
    void round(const std::vector<std::vector<unsigned char>>& messages, int first, bool flushEach, unsigned char* out)
    {
        m_wire.reset();
        for (int i = 0; i < kMessagesPerRound; ++i) {
            m_writer.write(messages[static_cast<std::size_t>(first + i)].data(), 0, kMessageSize);
            // The last message is flushed in either mode; otherwise its end could stay inside the
            // compressor and the read loop below would lack bytes.
            if (flushEach || i == kMessagesPerRound - 1)
                m_writer.flush();
        }
        // Loaded after the final flush, so that pointer and size cover the whole round.
        m_source.load(m_wire.getByteArray(nullptr), m_wire.size());
        // A read may return less than asked, so it is repeated until all 65536 bytes are there.
        for (int got = 0; got < kMessagesPerRound * kMessageSize;)
            got += m_reader.read(out, got, kMessagesPerRound * kMessageSize - got);
    }

private:
    // Each buffer is declared before the stream that holds its address, so it is built earlier and
    // destroyed later than that stream.
    ByteArrayOutputStream m_wire{1 << 20};
    DeflaterOutputStream m_writer;
    ReplayInputStream m_source;
    InflaterInputStream m_reader;
};

// The same direction with zlib called directly, into and out of whole buffers.
class RawPair {
public:
    // 1 MB is far more than a round of 64 KB can compress to, so deflate does not run out of room
    // and one call per message is enough.
    RawPair() : m_wire(1 << 20)
    {
        deflateInit2(&m_deflate, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        inflateInit2(&m_inflate, 15);
    }
    ~RawPair()
    {
        deflateEnd(&m_deflate);
        inflateEnd(&m_inflate);
    }
    // zlib's internal state points back to its z_stream, so a copied object could not use it, and
    // two destructors would release the same state.
    RawPair(const RawPair&) = delete;
    RawPair& operator=(const RawPair&) = delete;

    // Rewinds the wire buffer but keeps both zlib states, so that the history carries over from
    // round to round just as in StreamPair.
    void round(const std::vector<std::vector<unsigned char>>& messages, int first, bool flushEach, unsigned char* out)
    {
        m_deflate.next_out = m_wire.data();
        m_deflate.avail_out = static_cast<uInt>(m_wire.size());
        for (int i = 0; i < kMessagesPerRound; ++i) {
            // The cast only satisfies zlib's non-const field; deflate does not write to its input.
            m_deflate.next_in = const_cast<Bytef*>(messages[static_cast<std::size_t>(first + i)].data());
            m_deflate.avail_in = kMessageSize;
            const bool flush = flushEach || i == kMessagesPerRound - 1;
            deflate(&m_deflate, flush ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        }
        m_inflate.next_in = m_wire.data();
        // What deflate wrote is the buffer size less the room left: 1048576 - 1026576 would be
        // 22000 bytes.
        m_inflate.avail_in = static_cast<uInt>(m_wire.size() - m_deflate.avail_out);
        m_inflate.next_out = out;
        m_inflate.avail_out = kMessagesPerRound * kMessageSize;
        // One call does it, since the round's whole input and room for its whole output are at
        // hand.
        inflate(&m_inflate, Z_SYNC_FLUSH);
    }

private:
    std::vector<unsigned char> m_wire;
    z_stream m_deflate{};
    z_stream m_inflate{};
};

std::map<std::string, double> g_ratios;
// Stays 0 when the inflate benchmark did not run, and main then leaves its line out.
double g_inflateRatio = 0;

void roundTrip(benchmark::State& state, bool flushEach, const char* label)
{
    const auto messages = makeMessages();
    std::vector<unsigned char> expected;
    for (int i = 0; i < kMessagesPerRound; ++i)
        expected.insert(expected.end(), messages[static_cast<std::size_t>(i)].begin(), messages[static_cast<std::size_t>(i)].end());
    std::vector<unsigned char> ourOut(expected.size());
    std::vector<unsigned char> rawOut(expected.size());
    StreamPair ours;
    RawPair raw;
    // An untimed round through each side checks that the bytes come back and warms both up. Both
    // take the same round, so their histories stay alike.
    ours.round(messages, 0, flushEach, ourOut.data());
    raw.round(messages, 0, flushEach, rawOut.data());
    if (ourOut != expected || rawOut != expected) {
        state.SkipWithError("round trip lost bytes");
        return;
    }
    Clock::duration ourTime{};
    Clock::duration rawTime{};
    int round = 0;
    for (auto _ : state) {
        // Cycles through 0, 16, 32 and 48: the sixth iteration has round 5, and 5 % 4 * 16 is 16.
        // A message thus returns only after at least 64 KB of others, beyond deflate's 32 KB
        // window, and cannot be matched against its own earlier copy.
        const int first = (round++ % 4) * kMessagesPerRound;
        const auto start = Clock::now();
        ours.round(messages, first, flushEach, ourOut.data());
        // One reading ends our time and starts zlib's, so nothing falls between the two.
        const auto middle = Clock::now();
        raw.round(messages, first, flushEach, rawOut.data());
        ourTime += middle - start;
        rawTime += Clock::now() - middle;
        benchmark::DoNotOptimize(ourOut.data());
        benchmark::DoNotOptimize(rawOut.data());
    }
    const double bytes = static_cast<double>(state.iterations()) * kMessagesPerRound * kMessageSize;
    const double ourSeconds = std::chrono::duration<double>(ourTime).count();
    const double rawSeconds = std::chrono::duration<double>(rawTime).count();
    state.counters["ours_MB/s"] = bytes / ourSeconds / 1e6;
    state.counters["zlib_MB/s"] = bytes / rawSeconds / 1e6;
    state.counters["ratio_vs_zlib"] = ourSeconds / rawSeconds;
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the entry, so the last one's ratio is printed.
    g_ratios[label] = ourSeconds / rawSeconds;
}

void BM_DeflateRoundTrip_FlushPerMessage(benchmark::State& state)
{
    roundTrip(state, true, "flushed per 4 KB message");
}

void BM_DeflateRoundTrip_FlushPer64KB(benchmark::State& state)
{
    roundTrip(state, false, "flushed per 64 KB");
}

// All the messages as one compressed stream, flushed after each message as a connection does.
std::vector<unsigned char> compressedStream(const std::vector<std::vector<unsigned char>>& messages)
{
    z_stream deflater{};
    deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    // Twice the message bytes, 64 * 4096 * 2 = 524288, leaves room for the flush markers even if
    // nothing compressed.
    std::vector<unsigned char> wire(messages.size() * kMessageSize * 2);
    deflater.next_out = wire.data();
    deflater.avail_out = static_cast<uInt>(wire.size());
    for (const auto& message : messages) {
        deflater.next_in = const_cast<Bytef*>(message.data());
        deflater.avail_in = kMessageSize;
        deflate(&deflater, Z_SYNC_FLUSH);
    }
    // Cuts off the unused tail. The stream was flushed but not finished, so it carries no end
    // marker and a reader has to stop by byte count.
    wire.resize(wire.size() - deflater.avail_out);
    deflateEnd(&deflater);
    return wire;
}

// Each iteration inflates the whole stream both ways, each with a fresh inflater.
void BM_InflateAlone(benchmark::State& state)
{
    const auto messages = makeMessages();
    const std::vector<unsigned char> wire = compressedStream(messages);
    const int total = static_cast<int>(messages.size()) * kMessageSize;
    std::vector<unsigned char> expected;
    for (const auto& message : messages)
        expected.insert(expected.end(), message.begin(), message.end());
    std::vector<unsigned char> ourOut(expected.size());
    std::vector<unsigned char> rawOut(expected.size());
    ReplayInputStream source;
    // The wire starts with a zlib header, which an inflater expects once, at its start; hence a
    // rewound source and a new reader each time. Building the reader is part of the timed work, as
    // inflateInit2 and inflateEnd are on the zlib side.
    auto throughStream = [&] {
        source.load(wire.data(), static_cast<int>(wire.size()));
        InflaterInputStream reader(&source, kStreamBuffer);
        for (int got = 0; got < total;)
            got += reader.read(ourOut.data(), got, total - got);
    };
    auto throughZlib = [&] {
        z_stream inflater{};
        inflateInit2(&inflater, 15);
        inflater.next_in = const_cast<Bytef*>(wire.data());
        inflater.avail_in = static_cast<uInt>(wire.size());
        inflater.next_out = rawOut.data();
        inflater.avail_out = static_cast<uInt>(total);
        inflate(&inflater, Z_SYNC_FLUSH);
        inflateEnd(&inflater);
    };
    // An untimed pass of each, compared with the messages, so that no ratio is reported for output
    // that differs.
    throughStream();
    throughZlib();
    if (ourOut != expected || rawOut != expected) {
        state.SkipWithError("inflate lost bytes");
        return;
    }
    Clock::duration ourTime{};
    Clock::duration rawTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        throughStream();
        const auto middle = Clock::now();
        throughZlib();
        ourTime += middle - start;
        rawTime += Clock::now() - middle;
        benchmark::DoNotOptimize(ourOut.data());
        benchmark::DoNotOptimize(rawOut.data());
    }
    const double bytes = static_cast<double>(state.iterations()) * total;
    const double ourSeconds = std::chrono::duration<double>(ourTime).count();
    const double rawSeconds = std::chrono::duration<double>(rawTime).count();
    state.counters["ours_MB/s"] = bytes / ourSeconds / 1e6;
    state.counters["zlib_MB/s"] = bytes / rawSeconds / 1e6;
    state.counters["ratio_vs_zlib"] = ourSeconds / rawSeconds;
    g_inflateRatio = ourSeconds / rawSeconds;
}

BENCHMARK(BM_DeflateRoundTrip_FlushPerMessage)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_DeflateRoundTrip_FlushPer64KB)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_InflateAlone)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (const auto& [label, ratio] : g_ratios)
        std::printf("Deflate ratio against raw zlib, 4 KB messages %s: %.3f (goal <= 1.10)\n", label.c_str(), ratio);
    if (g_inflateRatio > 0)
        std::printf("inflate alone through InflaterInputStream vs raw zlib, 4 KB messages flushed each: %.3f "
                    "(goal <= 1.05, our time over zlib's)\n",
                    g_inflateRatio);
    benchmark::Shutdown();
    return 0;
}
