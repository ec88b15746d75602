// Framed writes and reads of 4 KB packets through the connection channel over a loopback TCP
// connection (4096-byte buffered streams below it, as the negotiated framing option builds),
// beside raw socket writes and reads of the same payload (goal: framed writes and reads at least
// 0.8 of raw ones), and framed writes of the largest request that fits one packet.
// Each iteration is a framed pass and a raw pass over links of their own; every figure is the
// median of its pairs' ratios, printed after the table as a labelled line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "bench/support/PairedPasses.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"

namespace {

constexpr int kBlock = 4096;
constexpr int kBlocksPerIteration = 2048;  // 8 MB of payload
constexpr int kHeader = 5;
constexpr int kPairs = 31;

// A connected pair of loopback sockets.
struct Link {
    Link() : server(0, VL_InetAddress("127.0.0.1"))
    {
        std::thread acceptor([this] { accepted.reset(server.accept()); });
        client = std::make_unique<Socket>("127.0.0.1", server.getLocalPort());
        acceptor.join();
        client->setTcpNoDelay(true);
        accepted->setTcpNoDelay(true);
    }
    ~Link()
    {
        client->close();
        accepted->close();
    }

    ServerSocket server;
    std::unique_ptr<Socket> client;
    std::unique_ptr<Socket> accepted;
};

void readExactly(InputStream* in, unsigned char* buffer, long long total)
{
    for (long long got = 0; got < total;) {
        int chunk = static_cast<int>(std::min<long long>(total - got, 65536));
        int n = in->read(buffer, 0, chunk);
        if (n <= 0)
            return;
        got += n;
    }
}

// A framed channel on the client side of the link, owned by a connection component.
struct FramedChannel {
    explicit FramedChannel(Link& link)
        : bufferedOut(link.client->getOutputStream(), kBlock), bufferedIn(link.client->getInputStream(), kBlock)
    {
        CS_ComponentServer::initialize(0, 0);
        connection = CS_Connection::create();
        channel = new CS_ConnectionChannel();
        channel->initialize(CS_RCPtr<CS_Component*>(connection), &bufferedIn, &bufferedOut, nullptr);
        channel->startFraming();
    }
    ~FramedChannel()
    {
        channel->release();
        channel.reset();
        connection->release();
        connection.reset();
        CS_ComponentServer::shutdown();
    }

    BufferedOutputStream bufferedOut;
    BufferedInputStream bufferedIn;
    CS_RCPtr<CS_Connection*> connection;
    CS_RCPtr<CS_ConnectionChannel*> channel;
};

// The wire bytes of kBlocksPerIteration requests of n bytes, each flushed: a request under the
// buffer size is one packet that ends its frame; a 4 KB one is a type-1 packet of 4096 bytes and
// an empty type-2 packet.
long long framedWireBytes(int n)
{
    int const perRequest = n < kBlock ? n + kHeader : n + 2 * kHeader;
    return static_cast<long long>(kBlocksPerIteration) * perRequest;
}

// The payload bytes of one pass of requests (or raw blocks) of n bytes.
long long passPayload(int n)
{
    return static_cast<long long>(kBlocksPerIteration) * n;
}

// kBlocksPerIteration requests of n bytes through the framed channel, each written as one block
// and flushed, drained by a reader of the peer's side.
void framedWritePass(Link& link, FramedChannel& framed, std::vector<unsigned char> const& block, int n,
                     std::vector<unsigned char>& sink)
{
    std::thread drain([&] { readExactly(link.accepted->getInputStream(), sink.data(), framedWireBytes(n)); });
    for (int i = 0; i < kBlocksPerIteration; ++i) {
        framed.channel->write(block.data(), n);
        framed.channel->flush();
    }
    drain.join();
}

// The same count of 4 KB blocks written and flushed straight on the socket.
void rawWritePass(Link& link, std::vector<unsigned char> const& block, std::vector<unsigned char>& sink)
{
    OutputStream* out = link.client->getOutputStream();
    std::thread drain([&] { readExactly(link.accepted->getInputStream(), sink.data(), passPayload(kBlock)); });
    for (int i = 0; i < kBlocksPerIteration; ++i) {
        out->write(block.data(), 0, kBlock);
        out->flush();
    }
    drain.join();
}

// The wire bytes of kBlocksPerIteration framed blocks, as a peer sends them.
std::vector<unsigned char> framedWire()
{
    std::vector<unsigned char> wire;
    wire.reserve(static_cast<size_t>(framedWireBytes(kBlock)));
    for (int i = 0; i < kBlocksPerIteration; ++i) {
        unsigned char header[kHeader] = {1, 0, 0, kBlock >> 8, 0};
        wire.insert(wire.end(), header, header + kHeader);
        wire.insert(wire.end(), kBlock, 0x5A);
        unsigned char end[kHeader] = {2, 0, 0, 0, 0};
        wire.insert(wire.end(), end, end + kHeader);
    }
    return wire;
}

// kBlocksPerIteration framed 4 KB blocks sent by the peer, read through the framed channel.
void framedReadPass(Link& link, FramedChannel& framed, std::vector<unsigned char> const& wire,
                    std::vector<unsigned char>& block)
{
    OutputStream* peer = link.accepted->getOutputStream();
    std::thread feed([&] { peer->write(wire.data(), 0, static_cast<int>(wire.size())); });
    for (int i = 0; i < kBlocksPerIteration; ++i)
        framed.channel->readFully(block.data(), 0, kBlock);
    feed.join();
    benchmark::DoNotOptimize(block.data());
}

// The same payload sent plain by the peer, read straight from the socket in 4 KB blocks.
void rawReadPass(Link& link, std::vector<unsigned char> const& wire, std::vector<unsigned char>& block)
{
    OutputStream* peer = link.accepted->getOutputStream();
    InputStream* in = link.client->getInputStream();
    std::thread feed([&] { peer->write(wire.data(), 0, static_cast<int>(wire.size())); });
    for (int i = 0; i < kBlocksPerIteration; ++i)
        readExactly(in, block.data(), kBlock);
    feed.join();
    benchmark::DoNotOptimize(block.data());
}

using Clock = std::chrono::steady_clock;

double secondsOf(std::function<void()> const& pass)
{
    Clock::time_point const start = Clock::now();
    pass();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The ratios of every pair of one figure, over all repetitions, and the passes' total time.
struct PairedFigure {
    std::string name;
    std::vector<double> ratios;
    double framedSeconds = 0;
    double rawSeconds = 0;
    long long framedBytes = 0;
    long long rawBytes = 0;
};
std::vector<PairedFigure> g_figures;  // in the order the benchmarks ran

PairedFigure& figureNamed(std::string const& name)
{
    for (PairedFigure& figure : g_figures)
        if (figure.name == name)
            return figure;
    g_figures.emplace_back();
    g_figures.back().name = name;
    return g_figures.back();
}

// Each iteration is a pair: one framed pass and one raw pass, each over its own link, the order
// changing from pair to pair. The figure is the median of the pairs' ratios (framed payload rate
// over raw payload rate), so that load on the machine falls on both sides of a pair alike and a
// pair that other work slowed does not decide it.
void measurePairs(benchmark::State& state, std::string const& figure, long long framedBytes, long long rawBytes,
                  std::function<void()> const& framedPass, std::function<void()> const& rawPass)
{
    PairedFigure& paired = figureNamed(figure);
    std::vector<double> ratios;
    for (auto _ : state) {
        auto const [framedSeconds, rawSeconds] =
            alternatingPair(ratios.size(), [&] { return secondsOf(framedPass); }, [&] { return secondsOf(rawPass); });
        ratios.push_back((framedBytes / framedSeconds) / (rawBytes / rawSeconds));
        paired.framedSeconds += framedSeconds;
        paired.rawSeconds += rawSeconds;
        paired.framedBytes += framedBytes;
        paired.rawBytes += rawBytes;
    }
    paired.ratios.insert(paired.ratios.end(), ratios.begin(), ratios.end());
    state.counters["ratio"] = medianOf(ratios);
    state.counters["framed_MB/s"] = paired.framedBytes / paired.framedSeconds / 1e6;
    state.counters["raw_MB/s"] = paired.rawBytes / paired.rawSeconds / 1e6;
}

// Requests of state.range(0) bytes, each written as one block and flushed, against raw 4 KB
// writes.
void BM_FramedWriteVsRaw(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Link framedLink;
    Link rawLink;
    FramedChannel framed(framedLink);
    std::vector<unsigned char> const block(static_cast<size_t>(std::max(n, kBlock)), 0x5A);
    std::vector<unsigned char> sink(65536);
    measurePairs(
        state, n == kBlock ? "framed 4 KB write vs raw" : "framed 4095 B one-packet write vs raw", passPayload(n),
        passPayload(kBlock), [&] { framedWritePass(framedLink, framed, block, n, sink); },
        [&] { rawWritePass(rawLink, block, sink); });
}

void BM_FramedReadVsRaw(benchmark::State& state)
{
    Link framedLink;
    Link rawLink;
    FramedChannel framed(framedLink);
    std::vector<unsigned char> const framedBytes = framedWire();
    std::vector<unsigned char> const rawBytes(static_cast<size_t>(passPayload(kBlock)), 0x5A);
    std::vector<unsigned char> block(kBlock);
    measurePairs(
        state, "framed 4 KB read vs raw", passPayload(kBlock), passPayload(kBlock),
        [&] { framedReadPass(framedLink, framed, framedBytes, block); },
        [&] { rawReadPass(rawLink, rawBytes, block); });
}

}  // namespace

// 4 KB requests, and the largest request that fits one packet (4095 bytes: 4100 on the wire).
BENCHMARK(BM_FramedWriteVsRaw)->Arg(kBlock)->Arg(kBlock - 1)->Iterations(kPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramedReadVsRaw)->Iterations(kPairs)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (PairedFigure const& paired : g_figures) {
        if (paired.ratios.empty())
            continue;
        bool const goal = paired.name.find("4 KB") != std::string::npos;
        std::printf("%s: %.2f%s\n  median of %zu pairs; framed %.0f MB/s, raw %.0f MB/s\n", paired.name.c_str(),
                    medianOf(paired.ratios), goal ? " (goal >= 0.8)" : "", paired.ratios.size(),
                    paired.framedBytes / paired.framedSeconds / 1e6, paired.rawBytes / paired.rawSeconds / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
