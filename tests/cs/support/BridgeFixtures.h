#pragma once
// Pieces for bridge tests over memory channels: a root that keeps channel listeners as a
// connection does, a channel that counts the flushes that end requests, a listener that records
// what it is told, and one side of a connection with a bridge on it.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeChannel.h"
#include "cs/component/CS_ChannelListener.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"
#include "tests/support/WireBytes.h"

// A memory channel that counts the flushes that end a request on the wire. Its write lock waits
// for another thread's, as a connection's does, and counts the attempts to take it (before the
// wait, from any thread). While failingFlushes is above 0, each flush fails with IOException
// and counts it down. onFlush, when set, runs at the start of every flush on the flushing thread.
class CountingChannel : public MemoryChannel {
public:
    using MemoryChannel::MemoryChannel;
    void flush() override;
    bool startWriting(unsigned int ms) override;
    bool stopWriting() override;

    int flushes = 0;
    std::atomic<int> writeStarts{0};
    std::atomic<int> failingFlushes{0};
    std::function<void()> onFlush;

private:
    std::mutex m_writeMutex;
    std::condition_variable m_writeFree;
    std::thread::id m_writer;
    int m_writeDepth = 0;
};

// A root with the connection's registry of channel listeners.
class ListenerRoot : public TestRoot {
public:
    bool addListener(int id, CS_ChannelListener* listener) override;
    bool lookupListener(int id, CS_ChannelListener** listener) override;
    bool removeListener(int id, CS_ChannelListener** listener) override;

private:
    std::mutex m_mutex;
    std::map<int, CS_ChannelListener*> m_listeners;
};

// Records every notification with the channel's id, from any thread.
class RecordingListener : public CS_ChannelListener {
public:
    struct Call {
        int channel;
        int count;
        bool operator==(Call const& other) const { return channel == other.channel && count == other.count; }
    };

    void dataAvailable(CS_Channel* channel, int count) override;
    bool channelClosed(CS_Channel* channel) override;

    std::vector<Call> calls();
    std::vector<int> closed();
    // Waits up to 10 s until at least n notifications have come.
    bool waitForCalls(size_t n);

    bool takesOverDestruction = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::vector<int> m_closed;
};

// Takes every byte of a channel as it is told of it, as a reader that keeps up would, and keeps
// them by channel id.
class DrainingListener : public RecordingListener {
public:
    void dataAvailable(CS_Channel* channel, int count) override;
    std::vector<unsigned char> drained(int channel);
    void forget();

private:
    std::mutex m_drainMutex;
    std::map<int, std::vector<unsigned char>> m_drained;
};

// A root with its channel and a bridge under it with the given id.
struct BridgeSide {
    CS_RCPtr<ListenerRoot*> root;
    CS_RCPtr<CountingChannel*> channel;
    CS_RCPtr<CS_Bridge*> bridge;

    // The component server must be running.
    static BridgeSide make(unsigned int bridgeId = 5, int chunk = 4096);
    // The peer's revision of the bridge class, as the bridge learns it.
    void setPeerBridgeRevision(short revision) const;
    // The bytes of a request header from component with requestId on this side's channel.
    std::vector<unsigned char> header(CS_Component* component, int requestId) const;
    // Hands bytes to the channel and runs the request they hold on this thread.
    void receive(std::vector<unsigned char> const& request) const;
    // Releases the bridge and the root and lets the channel go.
    void teardown();
};

// A test with the component server running, situations recorded, and one side with bridge 5
// and the header of its batches.
class BridgeSideTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<SituationRecorder::Installed> reports;
    BridgeSide side;
    std::vector<unsigned char> header;
};

// n bytes of a pattern that starts at seed.
std::vector<unsigned char> filled(size_t n, unsigned char seed);

// Whether the condition, which another thread makes true, holds within 10 s.
bool eventually(std::function<bool()> const& condition);

// A bridge's batches as the peer reads them.
struct BatchMessage {
    int marker;
    int channel;
    std::vector<unsigned char> bytes;
};
struct SentBatch {
    int dataType;
    int size;
    std::vector<BatchMessage> messages;
};
// Splits what a bridge sent into its batches; every request must start with header.
std::vector<SentBatch> parseBatches(std::vector<unsigned char> sent, std::vector<unsigned char> const& header);
// A message of a batch in its wire form, marked with the channel marker.
std::vector<unsigned char> batchMessage(int channel, std::vector<unsigned char> const& content);
// The body of request 1 after its header.
std::vector<unsigned char> batchBody(int dataType, int messageCount, std::vector<unsigned char> const& payload);

// The bytes of a request header in the bridge-channel form on a channel owned by owner.
std::vector<unsigned char> requestHeader(CS_Component* owner, CS_Component* component, int requestId);
// The bytes a channel has taken into its ring and input buffer, read on this thread.
std::vector<unsigned char> readAll(CS_Channel& channel);
