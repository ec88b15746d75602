/*
 * Implements the memory-channel side of a bridge connection and the tools to look at its traffic.
 * BridgeSide::make joins a root, a channel and a bridge; receive() feeds requests in, and
 * parseBatches() splits what was sent back into messages. Listeners record what they are told
 * under a mutex, so a test thread can wait for notifications that come from other threads. The
 * component server has to run from before make() until after teardown(), an order that
 * BridgeSideTest keeps.
 */
#include "tests/cs/support/BridgeFixtures.h"

#include <algorithm>
#include <chrono>

#include "Streams/ByteArrayInputStream.h"
#include "Streams/DataInputStream.h"
#include "Streams/IOException.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Version.h"

// A failing flush is counted too, and it throws before the base class flushes. With failingFlushes
// at 1 the first call throws and the second goes through, leaving flushes at 2.
void CountingChannel::flush()
{
    if (onFlush)
        onFlush();
    ++flushes;
    if (failingFlushes.load() > 0) {
        --failingFlushes;
        throw IOException("Broken pipe");
    }
    MemoryChannel::flush();
}

bool CountingChannel::startWriting(unsigned int ms)
{
    ++writeStarts;
    std::thread::id const self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_writeMutex);
    // A thread that already holds the lock passes at once and goes one level deeper. Any other
    // thread waits until the depth is 0, or gets false after ms milliseconds.
    if (!m_writeFree.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_writeDepth == 0 || m_writer == self; }))
        return false;
    m_writer = self;
    ++m_writeDepth;
    return true;
}

bool CountingChannel::stopWriting()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_writeDepth > 0 && m_writer == std::this_thread::get_id()) {
        // One stop gives up all the nested starts of this thread: a depth of 2 goes straight to 0.
        // A call from a thread that does not hold the lock changes nothing, yet also returns true.
        m_writeDepth = 0;
        m_writeFree.notify_all();
    }
    return true;
}

bool ListenerRoot::addListener(int id, CS_ChannelListener* listener)
{
    if (id <= 0 || listener == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second listener under the same id replaces the first. The map keeps plain pointers, so a
    // listener must outlive its entry.
    m_listeners[id] = listener;
    return true;
}

bool ListenerRoot::lookupListener(int id, CS_ChannelListener** listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listeners.find(id);
    if (id <= 0 || listener == nullptr || it == m_listeners.end())
        return false;
    *listener = it->second;
    return true;
}

bool ListenerRoot::removeListener(int id, CS_ChannelListener** listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listeners.find(id);
    if (id <= 0 || it == m_listeners.end())
        return false;
    // The caller may pass null here when it does not need the removed listener, whereas
    // lookupListener refuses null.
    if (listener != nullptr)
        *listener = it->second;
    m_listeners.erase(it);
    return true;
}

void RecordingListener::dataAvailable(CS_Channel* channel, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps the id and not the pointer, so the record stays usable after the channel is gone.
    m_calls.push_back({channel->getId(), count});
    m_changed.notify_all();
}

bool RecordingListener::channelClosed(CS_Channel* channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed.push_back(channel->getId());
    m_changed.notify_all();
    return takesOverDestruction;
}

std::vector<RecordingListener::Call> RecordingListener::calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<int> RecordingListener::closed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

bool RecordingListener::waitForCalls(size_t n)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked first, so calls that came before the wait count as well. A closed
    // channel also wakes the waiter but does not add to the calls.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls.size() >= n; });
}

void DrainingListener::dataAvailable(CS_Channel* channel, int count)
{
    // The bytes are taken and stored before the call is recorded. A test that returns from
    // waitForCalls() therefore finds the bytes of those calls in drained().
    std::vector<unsigned char> taken = readAll(*channel);
    {
        std::lock_guard<std::mutex> lock(m_drainMutex);
        std::vector<unsigned char>& kept = m_drained[channel->getId()];
        kept.insert(kept.end(), taken.begin(), taken.end());
    }
    RecordingListener::dataAvailable(channel, count);
}

std::vector<unsigned char> DrainingListener::drained(int channel)
{
    std::lock_guard<std::mutex> lock(m_drainMutex);
    // An id that was never drained gives an empty vector, and the lookup adds an empty entry for
    // it.
    return m_drained[channel];
}

void DrainingListener::forget()
{
    std::lock_guard<std::mutex> lock(m_drainMutex);
    m_drained.clear();
}

// The channel is initialized with its root and set on it before the bridge is attached, so the
// bridge finds a working channel above it from the start.
BridgeSide BridgeSide::make(unsigned int bridgeId, int chunk)
{
    BridgeSide side;
    side.root = attachComponent<ListenerRoot>(CS_RCPtr<CS_Component*>(), 0, L"Test::Root");
    side.channel = new CountingChannel(chunk);
    side.channel->initialize(CS_RCPtr<CS_Component*>(side.root));
    side.root->setChannel(CS_RCPtr<CS_Channel*>(side.channel));
    side.bridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(side.root), bridgeId, CS_Bridge::m_className,
                                             CS_Bridge::m_className);
    return side;
}

void BridgeSide::setPeerBridgeRevision(short revision) const
{
    CS_ClassVersionMap map;
    map.add(CS_Component::m_className, CS_Version(4, 0, 3, 0));
    map.add(CS_Bridge::m_className, CS_Version(4, 0, revision, 0));
    bridge->setVersionsOfClassesInPeerProcess(map, CS_Component::ExecuteLocally);
}

std::vector<unsigned char> BridgeSide::header(CS_Component* component, int requestId) const
{
    return requestHeader(root, component, requestId);
}

std::vector<unsigned char> requestHeader(CS_Component* owner, CS_Component* component, int requestId)
{
    // A scratch channel writes the header, so that nothing is added to the bytes the real channel
    // has sent.
    CS_RCPtr<MemoryChannel*> scratch(new MemoryChannel());
    scratch->initialize(CS_RCPtr<CS_Component*>(owner));
    scratch->writeComponent(CS_RCPtr<CS_Component*>(component), requestId);
    scratch->flushOutputBuffer();
    std::vector<unsigned char> bytes = scratch->takeSent();
    scratch->release();
    return bytes;
}

void BridgeSide::receive(std::vector<unsigned char> const& request) const
{
    channel->deliver(request);
    channel->dispatchOne();
}

// Goes from the bridge up to the root. The root holds the channel and the channel was initialized
// with the root, so clearing the root's channel breaks that circle of references. The null checks
// let a partly built side, or one already torn down, pass through.
void BridgeSide::teardown()
{
    if (bridge)
        bridge->release();
    bridge.reset();
    if (root) {
        root->release();
        root->setChannel(CS_RCPtr<CS_Channel*>());
    }
    if (channel)
        channel->release();
    root.reset();
    channel.reset();
}

std::vector<unsigned char> readAll(CS_Channel& channel)
{
    std::vector<unsigned char> out;
    // Reads only while bytes are available, so it does not wait for more to arrive.
    while (channel.available() > 0)
        out.push_back(channel.read());
    return out;
}

void BridgeSideTest::SetUp()
{
    CS_ComponentServer::initialize(0, 0);
    // The recorder goes in before the side is made and comes out after its teardown, so situations
    // reported in either step are caught.
    reports = std::make_unique<SituationRecorder::Installed>();
    side = BridgeSide::make(5);
    header = side.header(side.bridge, CS_Bridge::RouteRequests);
}

void BridgeSideTest::TearDown()
{
    side.teardown();
    reports.reset();
    CS_ComponentServer::shutdown();
}

std::vector<unsigned char> filled(size_t n, unsigned char seed)
{
    std::vector<unsigned char> out(n);
    // The cast wraps at 256: seed 250 gives 250, 1, 8, 15. A step of 7 repeats only after 256
    // bytes, so shifted or lost bytes show up in a comparison.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(seed + i * 7);
    return out;
}

bool eventually(std::function<bool()> const& condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        // The time is checked only after the condition has failed, so a condition that is already
        // true passes whatever the clock says. It runs on the calling thread and must read shared
        // state in a thread-safe way.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::vector<SentBatch> parseBatches(std::vector<unsigned char> sent, std::vector<unsigned char> const& header)
{
    std::vector<SentBatch> batches;
    ByteArrayInputStream source(sent.data(), static_cast<int>(sent.size()));
    DataInputStream in(&source);
    size_t at = 0;
    while (at < sent.size()) {
        // A mismatch is reported but does not stop the parsing, so the batches after it may be
        // nonsense.
        EXPECT_TRUE(sent.size() - at >= header.size() &&
                    std::equal(header.begin(), header.end(), sent.begin() + static_cast<long>(at)));
        in.skip(static_cast<int>(header.size()));
        // Braces evaluate their items from left to right, which keeps the reads in wire order;
        // function arguments would not promise that. The size is stored as sent and not checked
        // against the messages.
        SentBatch batch{in.readInt(), in.readInt(), {}};
        int count = in.readInt();
        for (int i = 0; i < count; ++i) {
            BatchMessage message{in.readInt(), in.readInt(), {}};
            message.bytes.resize(static_cast<size_t>(in.readInt()));
            in.readFully(message.bytes.data(), 0, static_cast<int>(message.bytes.size()));
            batch.messages.push_back(message);
        }
        batches.push_back(batch);
        // The position follows from what the source has left: with 100 bytes sent and 60 still
        // available, the next header starts at 40.
        at = sent.size() - static_cast<size_t>(source.available());
    }
    return batches;
}

// Same field order as parseBatches() reads: marker, channel, length, content.
std::vector<unsigned char> batchMessage(int channel, std::vector<unsigned char> const& content)
{
    return wireInt(CS_Bridge::ChannelMarker) + wireInt(channel) + wireInt(static_cast<int>(content.size())) + content;
}

// The size field covers the whole payload, including the marker, channel and length in front of
// each message's content. messageCount is written as given, so a test can also build a body whose
// count does not match.
std::vector<unsigned char> batchBody(int dataType, int messageCount, std::vector<unsigned char> const& payload)
{
    return wireInt(dataType) + wireInt(static_cast<int>(payload.size())) + wireInt(messageCount) + payload;
}
