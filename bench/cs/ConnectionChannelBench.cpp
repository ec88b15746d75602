// Framed writes and reads of 4 KB packets through the connection channel over a loopback TCP
// connection (4096-byte buffered streams below it, as the negotiated framing option builds),
// beside raw socket writes and reads of the same payload (goal: framed writes and reads at least
// 0.8 of raw ones), and framed writes of the largest request that fits one packet.
// After the table it prints the ratios as labelled lines.

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#include "Streams/BufferedInputStream.h"
#include "Streams/BufferedOutputStream.h"
#include "Streams/InputStream.h"
#include "Streams/OutputStream.h"
#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_Connection.h"
#include "cs/CS_ConnectionChannel.h"
#include "bench/support/FigureReporter.h"

#include <cstdio>

namespace {

constexpr int kBlock = 4096;
constexpr int kBlocksPerIteration = 2048;  // 8 MB of payload
constexpr int kHeader = 5;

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

// Requests of state.range(0) bytes, each written as one block and flushed.
void BM_FramedChannelWrite(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Link link;
    FramedChannel framed(link);
    std::vector<unsigned char> block(static_cast<size_t>(n), 0x5A);
    std::vector<unsigned char> sink(65536);
    for (auto _ : state) {
        std::thread drain([&] { readExactly(link.accepted->getInputStream(), sink.data(), framedWireBytes(n)); });
        for (int i = 0; i < kBlocksPerIteration; ++i) {
            framed.channel->write(block.data(), n);
            framed.channel->flush();
        }
        drain.join();
    }
    state.SetBytesProcessed(state.iterations() * kBlocksPerIteration * static_cast<long long>(n));
}

void BM_RawSocketWrite(benchmark::State& state)
{
    Link link;
    OutputStream* out = link.client->getOutputStream();
    std::vector<unsigned char> block(kBlock, 0x5A);
    std::vector<unsigned char> sink(65536);
    long long const total = static_cast<long long>(kBlocksPerIteration) * kBlock;
    for (auto _ : state) {
        std::thread drain([&] { readExactly(link.accepted->getInputStream(), sink.data(), total); });
        for (int i = 0; i < kBlocksPerIteration; ++i) {
            out->write(block.data(), 0, kBlock);
            out->flush();
        }
        drain.join();
    }
    state.SetBytesProcessed(state.iterations() * total);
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

void BM_FramedChannelRead(benchmark::State& state)
{
    Link link;
    FramedChannel framed(link);
    std::vector<unsigned char> const wire = framedWire();
    std::vector<unsigned char> block(kBlock);
    OutputStream* peer = link.accepted->getOutputStream();
    for (auto _ : state) {
        std::thread feed([&] { peer->write(wire.data(), 0, static_cast<int>(wire.size())); });
        for (int i = 0; i < kBlocksPerIteration; ++i)
            framed.channel->readFully(block.data(), 0, kBlock);
        feed.join();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlocksPerIteration * static_cast<long long>(kBlock));
}

void BM_RawSocketRead(benchmark::State& state)
{
    Link link;
    std::vector<unsigned char> const wire(static_cast<size_t>(kBlocksPerIteration) * kBlock, 0x5A);
    std::vector<unsigned char> block(kBlock);
    OutputStream* peer = link.accepted->getOutputStream();
    InputStream* in = link.client->getInputStream();
    for (auto _ : state) {
        std::thread feed([&] { peer->write(wire.data(), 0, static_cast<int>(wire.size())); });
        for (int i = 0; i < kBlocksPerIteration; ++i)
            readExactly(in, block.data(), kBlock);
        feed.join();
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(wire.size()));
}

}  // namespace

// 4 KB requests, and the largest request that fits one packet (4095 bytes: 4100 on the wire).
BENCHMARK(BM_FramedChannelWrite)->Arg(kBlock)->Arg(kBlock - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocketWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramedChannelRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    struct Line {
        const char* path;
        const char* framed;
        const char* raw;
        const char* goal;
    } const lines[] = {{"framed 4 KB write vs raw", "BM_FramedChannelWrite/4096", "BM_RawSocketWrite", " (goal >= 0.8)"},
                       {"framed 4095 B one-packet write vs raw", "BM_FramedChannelWrite/4095", "BM_RawSocketWrite", ""},
                       {"framed 4 KB read vs raw", "BM_FramedChannelRead", "BM_RawSocketRead", " (goal >= 0.8)"}};
    for (const Line& line : lines) {
        const double framed = reporter.rate(line.framed);
        const double raw = reporter.rate(line.raw);
        if (framed > 0 && raw > 0)
            std::printf("%s: %.2f%s\n  framed %.0f MB/s, raw %.0f MB/s\n", line.path, framed / raw, line.goal,
                        framed / 1e6, raw / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
