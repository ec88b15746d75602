// Bridge batches: building them from channel messages and splitting them into the channels'
// rings, each beside memcpy of the same bytes (the copy into the batch buffer; the copies into
// the staging buffer, the ring and out of it, in the pieces the split makes them).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Streams/InputStream.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "tests/support/TwoTrees.h"

namespace {

// Measures a build path and a split path against plain copies of equal message bytes, with nothing
// leaving the process. Side wires up a root, a discarding connection channel, a bridge and one
// bridge channel with a draining listener, and both bridge benchmarks run on it. The build loop
// queues messages on that channel, and what the bridge sends ends in the sink. The split loop
// dispatches one prebuilt request over and over from a rewindable input, and the listener empties
// the channel as data arrives. Message counts come from one function, so a bridge run and its
// memcpy partner report the same number of bytes.
constexpr int kBatchBytes = CS_Bridge::BatchPayloadLimit;

// A connection channel that takes every byte and keeps none.
class SinkChannel : public CS_Channel {
public:
    void flush() override { flushOutputBuffer(); }
    // Resetting the length discards what was buffered, so the next write starts at the front of
    // the buffer again.
    void flushOutputBuffer() override { m_outputLength = 0; }
    // The large array is dropped unread, along with whatever was buffered before it.
    void writeLargeByteArray(unsigned char const*, int) override { flushOutputBuffer(); }
    bool startWriting(unsigned int) override { return true; }
    bool stopWriting() override { return true; }
    bool startReading(unsigned int) override { return true; }
    bool stopReading() override { return true; }
    bool waitForReply(CS_Component*, unsigned int) override { return false; }
    bool waitForReply(CS_OutRequest&, CS_InRequest&, unsigned int) override { return false; }
    void postReply(CS_InRequest&) override {}
};

// The same bytes again and again.
class RepeatingInput : public InputStream {
public:
    explicit RepeatingInput(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    void rewind() { m_at = 0; }
    // Past the end this gives 0xFF, which a caller cannot tell from a data byte of that value;
    // only the bulk read reports the end, with -1.
    unsigned char read() override { return m_at < m_bytes.size() ? m_bytes[m_at++] : 0xFF; }
    int read(unsigned char* b, int off, int n) override
    {
        // A read near the end is cut short: with 10 bytes, m_at at 8 and n of 4, it copies 2, and
        // the next call returns -1 until rewind().
        int count = std::min(n, static_cast<int>(m_bytes.size() - m_at));
        if (count <= 0)
            return -1;
        std::memcpy(b + off, m_bytes.data() + m_at, static_cast<size_t>(count));
        m_at += static_cast<size_t>(count);
        return count;
    }
    int available() override { return static_cast<int>(m_bytes.size() - m_at); }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_at = 0;
};

// Reads what each delivery brought, as a dispatcher that keeps up would.
class Reader : public CS_ChannelListener {
public:
    void dataAvailable(CS_Channel* channel, int) override
    {
        // Asks the channel again after each read instead of relying on the length passed in, so it
        // returns only once nothing is left to take.
        for (int n = channel->available(); n > 0; n = channel->available())
            channel->readSome(m_scratch.data(), 0, std::min(n, static_cast<int>(m_scratch.size())));
    }
    bool channelClosed(CS_Channel*) override { return false; }

private:
    // As large as the ring, so a full ring fits in one read, and allocated once so that deliveries
    // cost no allocation.
    std::vector<unsigned char> m_scratch = std::vector<unsigned char>(CS_BridgeChannel::RingSize);
};

struct Side {
    Side()
    {
        CS_ComponentServer::initialize(0, 0);
        root = attachComponent<TestRoot>(CS_RCPtr<CS_Component*>(), 0, L"Bench::Root");
        sink = new SinkChannel();
        sink->initialize(CS_RCPtr<CS_Component*>(root), nullptr);
        root->setChannel(CS_RCPtr<CS_Channel*>(sink));
        bridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(root), 5, CS_Bridge::m_className);
        // batchRequest() writes the same number 7 into its messages; the two must agree for a
        // split to reach this channel and its reader.
        channel = bridge->createChannel(7, -1);
        channel->selectListener(&reader);
    }
    ~Side()
    {
        // Teardown runs from the leaf inwards: the listener goes first, then the bridge, then the
        // root while the sink is still its channel. The server is shut down only after every
        // reference held here has been dropped.
        channel->selectListener(nullptr);
        channel.reset();
        bridge->release();
        bridge.reset();
        root->release();
        root->setChannel(CS_RCPtr<CS_Channel*>());
        sink->release();
        root.reset();
        sink.reset();
        CS_ComponentServer::shutdown();
    }

    Reader reader;
    CS_RCPtr<TestRoot*> root;
    CS_RCPtr<SinkChannel*> sink;
    CS_RCPtr<CS_Bridge*> bridge;
    CS_RCPtr<CS_BridgeChannel*> channel;
};

int messagesPerBatch(int size)
{
    // Each message is charged its size plus 8, and the division rounds down, so count * (size + 8)
    // never exceeds kBatchBytes. A 64-byte message is charged 72.
    return kBatchBytes / (size + 8);
}

void BM_BuildBatch(benchmark::State& state)
{
    int size = static_cast<int>(state.range(0));
    int count = messagesPerBatch(size);
    Side side;
    std::vector<unsigned char> message(static_cast<size_t>(size), 0x5A);
    // Taken once around the whole loop, so the iterations time the queueing and not the locking.
    side.bridge->lockOutboundResources(2);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            side.bridge->enqueue(side.channel, message.data(), size, false);
        // The only call that passes true; it adds no message bytes, so an iteration still counts
        // as count * size.
        side.bridge->enqueue(side.channel, nullptr, 0, true);
    }
    side.bridge->unlockOutboundResources();
    // Message bytes only, without headers, as in the memcpy partner. iterations() is 64 bits wide
    // and comes first, so the product is computed in 64 bits.
    state.SetBytesProcessed(state.iterations() * count * size);
}

void BM_BuildBatchMemcpy(benchmark::State& state)
{
    int size = static_cast<int>(state.range(0));
    int count = messagesPerBatch(size);
    std::vector<unsigned char> batch(static_cast<size_t>(kBatchBytes) + CS_Bridge::MessageHeaderRoom);
    std::vector<unsigned char> message(static_cast<size_t>(size), 0x5A);
    for (auto _ : state) {
        // Messages are packed without gaps for headers, so the last one ends at count * size,
        // within the buffer.
        for (int i = 0; i < count; ++i)
            std::memcpy(batch.data() + static_cast<size_t>(i) * static_cast<size_t>(size), message.data(), static_cast<size_t>(size));
        // Makes the buffer count as used; otherwise the compiler could drop the copies.
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetBytesProcessed(state.iterations() * count * size);
}

// Request 1 with messages of size bytes for channel 7, as the peer sends it.
std::vector<unsigned char> batchRequest(Side& side, int size, int count)
{
    CS_RCPtr<MemoryChannel*> writer(new MemoryChannel());
    writer->initialize(CS_RCPtr<CS_Component*>(side.root));
    std::vector<unsigned char> message(static_cast<size_t>(size), 0x3C);
    std::vector<unsigned char> payload;
    {
        // The messages are written to a channel of their own first, because the request states
        // their total length ahead of them.
        CS_RCPtr<MemoryChannel*> scratch(new MemoryChannel());
        scratch->initialize(CS_RCPtr<CS_Component*>(side.root));
        for (int i = 0; i < count; ++i) {
            scratch->writeInt(CS_Bridge::ChannelMarker);
            scratch->writeInt(7);
            scratch->writeInt(size);
            scratch->write(message.data(), size);
        }
        // Flushed before takeSent(), so that bytes still in the output buffer are part of the
        // payload.
        scratch->flushOutputBuffer();
        payload = scratch->takeSent();
        scratch->release();
    }
    writer->writeComponent(CS_RCPtr<CS_Component*>(side.bridge), CS_Bridge::RouteRequests);
    writer->writeInt(2);
    writer->writeInt(static_cast<int>(payload.size()));
    writer->writeInt(count);
    writer->write(payload.data(), static_cast<int>(payload.size()));
    writer->flushOutputBuffer();
    std::vector<unsigned char> request = writer->takeSent();
    writer->release();
    return request;
}

void BM_SplitBatch(benchmark::State& state)
{
    int size = static_cast<int>(state.range(0));
    int count = messagesPerBatch(size);
    Side side;
    // Built once, outside the timed loop. The connection keeps a pointer to this input, which is
    // declared before it and so outlives it.
    RepeatingInput input(batchRequest(side, size, count));
    CS_RCPtr<MemoryChannel*> connection(new MemoryChannel());
    connection->initialize(CS_RCPtr<CS_Component*>(side.root), &input);
    for (auto _ : state) {
        // Each dispatch consumes the request; without the rewind the second iteration would find
        // the input at its end.
        input.rewind();
        CS_InRequest::dispatch(CS_RCPtr<CS_Channel*>(connection));
    }
    connection->release();
    state.SetBytesProcessed(state.iterations() * count * size);
}

// The copies a split makes at the least, in the pieces it makes them: each staging buffer's
// worth of message bytes into the staging buffer, then piece by piece into the ring and out of
// it again, as a reader that keeps up takes each piece it is told of.
void BM_SplitBatchMemcpy(benchmark::State& state)
{
    int size = static_cast<int>(state.range(0));
    int count = messagesPerBatch(size);
    std::vector<unsigned char> source(static_cast<size_t>(count) * static_cast<size_t>(size), 0x3C);
    std::vector<unsigned char> staging(CS_Bridge::StagingSize);
    std::vector<unsigned char> ring(CS_BridgeChannel::RingSize);
    std::vector<unsigned char> out(CS_BridgeChannel::RingSize);
    for (auto _ : state) {
        for (size_t at = 0; at < source.size(); at += staging.size()) {
            // The last round stages only the remainder, and the inner loop cuts its last piece
            // short in the same way.
            size_t const staged = std::min(staging.size(), source.size() - at);
            std::memcpy(staging.data(), source.data() + at, staged);
            for (size_t piece = 0; piece < staged; piece += CS_BridgeChannel::DeliveryPiece) {
                size_t const n = std::min<size_t>(CS_BridgeChannel::DeliveryPiece, staged - piece);
                // Every piece goes to the front of the ring, so no copy is ever split by a
                // wrap-around.
                std::memcpy(ring.data(), staging.data() + piece, n);
                std::memcpy(out.data(), ring.data(), n);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * count * size);
}

// Both sizes fill about the same batch, but 64-byte messages come about 57 times as many (4104 /
// 72), which brings out the cost per message over the cost per byte. Partners need the same
// arguments to stay comparable.
BENCHMARK(BM_BuildBatch)->Arg(4096)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBatchMemcpy)->Arg(4096)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitBatch)->Arg(4096)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitBatchMemcpy)->Arg(4096)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
