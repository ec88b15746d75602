#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Components/Audio2/AudioClientInstantiator.h"
#include "Components/Audio2/AudioClientMac.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/Components_Audio2/support/AudioFixtures.h"
#include "tests/Components_Audio2/support/FakeAudioOutput.h"
#include "tests/support/Failures.h"
#include "tests/support/HeldUntilShutdown.h"
#include "tests/support/HostMadeComponents.h"
#include "tests/support/SituationRecorder.h"
#include "tests/support/TwoTrees.h"

namespace {

using Outputs = std::vector<FakeAudioOutputs::Output>;

// Milliseconds that the test moves on; counts the decoder's readings, two per chunk taken and
// one before each wait. The clocks handed out share its state, so they may outlive it.
class ManualClock {
public:
    AudioClientMac::Clock clock()
    {
        return [state = m_state] {
            std::lock_guard<std::mutex> guard(state->lock);
            ++state->reads;
            state->read.notify_all();
            return state->now;
        };
    }
    void advance(unsigned long long ms)
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->now += ms;
    }
    bool waitForReads(int reads)
    {
        std::unique_lock<std::mutex> guard(m_state->lock);
        return m_state->read.wait_for(guard, std::chrono::seconds(10), [&] { return m_state->reads >= reads; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable read;
        unsigned long long now = 5000;
        int reads = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Waits (bounded) until the decoder thread has ended and the client takes no more chunks.
bool decoderEnds(AudioClientMac& client)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.admitBlock(1) != AudioChunkQueue::Admission::Finished) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::vector<unsigned char> waveFormat(int channels)
{
    // PCM tag, channels, 44100 Hz, bytes per second, block align, 16 bits, no extra bytes.
    unsigned int rate = 44100;
    unsigned int perSecond = rate * 2 * static_cast<unsigned int>(channels);
    return {1,
            0,
            static_cast<unsigned char>(channels),
            static_cast<unsigned char>(channels >> 8),
            static_cast<unsigned char>(rate),
            static_cast<unsigned char>(rate >> 8),
            0,
            0,
            static_cast<unsigned char>(perSecond),
            static_cast<unsigned char>(perSecond >> 8),
            static_cast<unsigned char>(perSecond >> 16),
            0,
            static_cast<unsigned char>(2 * channels),
            0,
            16,
            0,
            0,
            0};
}

// The host's open request from host on channel; whether the client answered that it has its
// output.
bool openOn(CS_RCPtr<CS_Component*> const& host, CS_RCPtr<CS_Channel*> const& channel, int channels,
            bool withLeadingInt = true)
{
    CS_OutRequest request(host, channel, AudioClient::Open);
    if (withLeadingInt)
        request.channel()->writeInt(77);
    std::vector<unsigned char> format = waveFormat(channels);
    request.channel()->write(format.data(), static_cast<int>(format.size()));
    CS_InRequest answer(request);
    request.execute(answer, 1000);
    bool opened = answer.channel()->readBoolean();
    answer.release();
    request.release();
    return opened;
}

size_t threadCount()
{
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<size_t>(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

// Waits (bounded) until the process runs at most count threads: a joined thread leaves the
// kernel's list a moment after the join returns.
bool threadsReturnTo(size_t count)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadCount() > count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The thread count to return to: taken after a first thread has run and left, since a
// sanitizer's runtime starts a thread of its own at the program's first.
size_t settledThreadCount()
{
    size_t running = 0;
    std::thread([&running] { running = threadCount(); }).join();
    EXPECT_TRUE(threadsReturnTo(running - 1));
    return threadCount();
}

// An audio client under tree a on fake outputs and a manual clock, its host twin under tree b;
// the channels hand out the parameter's number of bytes per read.
class AudioClientTest : public ::testing::TestWithParam<int> {
protected:
    explicit AudioClientTest(bool hold = false) : trees(CS_Version(4, 0, 3, 0), GetParam()), outputs(hold)
    {
        usePeerRevision(1);
        remake(outputs, clock);
        host = attachComponent<CS_Component>(trees.b.owner(), 9, AudioClient::m_serverClassName, AudioClient::m_className);
    }
    ~AudioClientTest() override { destroyClient(); }

    // A new client on these outputs and this clock in place of the one there was.
    void remake(FakeAudioOutputs& on, ManualClock& by)
    {
        destroyClient();
        client = CS_RCPtr<AudioClientMac*>(new AudioClientMac(on.maker(), by.clock()));
        client->onCreate(trees.a.owner(), 9, AudioClient::m_className, AudioClient::m_serverClassName, nullptr);
        client->initialize();
    }

    void destroyClient()
    {
        if (client) {
            client->release();
            client.reset();
        }
    }

    // revision -1: the peer's version of the server class is unknown.
    void usePeerRevision(int revision)
    {
        if (revision < 0)
            trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)}});
        else
            trees.a.setPeerVersions({{CS_Component::m_className, CS_Version(4, 0, 3, 0)},
                                     {AudioClient::m_serverClassName, CS_Version(4, 0, static_cast<short>(revision), 0)}});
    }

    bool open(int channels, bool withLeadingInt = true)
    {
        return openOn(host, host->getChannel(true), channels, withLeadingInt);
    }

    // A request without reply, its arguments written by write; served at once.
    template <class Write>
    void oneWay(int requestId, Write write)
    {
        {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(host), requestId);
            write(*request.channel());
            request.execute();
            request.release();
        }
        trees.a.channel->serve();
    }

    void close()
    {
        oneWay(AudioClient::Close, [](CS_Channel&) {});
    }

    void send(std::vector<unsigned char> const& bytes, size_t chunk = 1000)
    {
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            int n = static_cast<int>(std::min(chunk, bytes.size() - at));
            oneWay(AudioClient::Data, [&](CS_Channel& channel) {
                channel.writeInt(n);
                channel.write(bytes.data() + at, n);
            });
        }
    }

    bool pcmReaches(size_t samples)
    {
        return outputs.waitFor([&](Outputs const& all) {
            size_t total = 0;
            for (auto const& out : all)
                total += out.pcm.size();
            return total >= samples;
        });
    }

    TwoTrees trees;
    SituationRecorder::Installed recorder;
    FakeAudioOutputs outputs;
    ManualClock clock;
    CS_RCPtr<AudioClientMac*> client;
    CS_RCPtr<CS_Component*> host;
};

INSTANTIATE_TEST_SUITE_P(Reads, AudioClientTest, ::testing::Values(1, 3, 4096));

TEST_P(AudioClientTest, OpenMakesAnOutputOfTheFormatsChannelsAtTheDefaultRate)
{
    EXPECT_TRUE(open(2));
    ASSERT_EQ(outputs.outputs().size(), 1u);
    EXPECT_EQ(outputs.last().rate, AudioClientMac::DefaultRate);
    EXPECT_EQ(outputs.last().channels, 2);
    // A second open keeps the output.
    EXPECT_TRUE(open(1));
    EXPECT_EQ(outputs.outputs().size(), 1u);
    close();
    EXPECT_TRUE(outputs.last().disposed);
    EXPECT_TRUE(open(8));
    EXPECT_EQ(outputs.last().channels, 8);
}

TEST_P(AudioClientTest, OpenReadsTheLeadingIntOnlyFromRevisionOne)
{
    struct Case {
        int revision;
        bool leadingInt;
    } const cases[] = {{1, true}, {2, true}, {0, false}, {-1, false}};
    for (Case c : cases) {
        usePeerRevision(c.revision);
        EXPECT_TRUE(open(2, c.leadingInt)) << c.revision;
        EXPECT_EQ(outputs.last().channels, 2) << c.revision;
        close();
    }
    EXPECT_EQ(outputs.outputs().size(), 4u);
}

TEST_P(AudioClientTest, OpenRefusesChannelCountsOutsideOneToEightAndFailedOutputs)
{
    for (int channels : {0, 9, 65535})
        EXPECT_FALSE(open(channels)) << channels;
    EXPECT_TRUE(outputs.outputs().empty());
    outputs.refuseNext();
    EXPECT_FALSE(open(2));
    EXPECT_TRUE(outputs.outputs().empty());
    EXPECT_TRUE(open(2));
}

TEST_P(AudioClientTest, StreamPlaysAtItsOwnRateAndChannelsWhateverTheChunks)
{
    struct Case {
        char const* name;
        int openChannels;
        int rate;
        int channels;
        size_t chunk;
    } const cases[] = {
        {"stereo_44100", 2, 44100, 2, 1},    {"stereo_44100", 2, 44100, 2, 1000}, {"stereo_44100", 2, 44100, 2, 4097},
        {"stereo_48000", 2, 48000, 2, 1000}, {"mono_22050", 2, 22050, 1, 4097},   {"mono_44100", 1, 44100, 1, 1000},
    };
    for (Case c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in chunks of " + std::to_string(c.chunk));
        FakeAudioOutputs fresh;
        remake(fresh, clock);

        ASSERT_TRUE(open(c.openChannels));
        std::vector<short> reference = audio_fixtures::reference(c.name);
        send(audio_fixtures::bytes(std::string(c.name) + ".ogg"), c.chunk);
        ASSERT_TRUE(decoderEnds(*client));
        Outputs made = fresh.outputs();
        ASSERT_EQ(made.size(), 2u);  // the open's, replaced once the stream's header was read
        EXPECT_TRUE(made[0].disposed);
        EXPECT_TRUE(made[0].pcm.empty());
        EXPECT_EQ(made[1].rate, c.rate);
        EXPECT_EQ(made[1].channels, c.channels);
        EXPECT_EQ(audio_fixtures::differences(made[1].pcm, reference), "");
        EXPECT_LE(*std::max_element(made[1].bufferSizes.begin(), made[1].bufferSizes.end()),
                  AudioClientMac::BufferBytes);
        EXPECT_EQ((std::vector<std::string>{"volume 1.0", "start"}), made[1].calls);
        destroyClient();
    }
}

// The device's first pulls find sound queued behind the first buffer, so a decoder held up for
// a moment at the start leaves no gap; a stream that is shorter, or waits for its next chunk,
// plays with what it has.
TEST_P(AudioClientTest, AStreamStartsWithHalfItsBuffersQueued)
{
    std::vector<unsigned char> const ogg = audio_fixtures::bytes("stereo_44100.ogg");
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "buffers held" : "buffers played at once");
        FakeAudioOutputs fresh(hold);
        remake(fresh, clock);
        ASSERT_TRUE(open(2));
        send(ogg, ogg.size());
        ASSERT_TRUE(fresh.waitFor([](std::vector<FakeAudioOutputs::Output> const& made) {
            return !made.empty() && !made.back().queuedAtStarts.empty();
        }));
        EXPECT_EQ(fresh.last().queuedAtStarts, std::vector<size_t>{AudioClientMac::StartBuffers});
        destroyClient();
    }
}

TEST_P(AudioClientTest, PauseOfMoreThanASecondStopsTheOutputAndTheNextChunkRestartsIt)
{
    std::vector<unsigned char> ogg = audio_fixtures::bytes("stereo_44100.ogg");
    // The first three pages: the headers and a page of sound.
    std::vector<unsigned char> head(ogg.begin(), ogg.begin() + 8238);
    std::vector<unsigned char> tail(ogg.begin() + 8238, ogg.end());
    struct Case {
        unsigned long long pause;
        std::vector<std::string> calls;
    } const cases[] = {
        {999, {"volume 1.0", "start"}},
        {1000, {"volume 1.0", "start"}},
        {1001, {"volume 1.0", "start", "stop now", "volume 1.0", "start"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pause);
        ManualClock manual;
        FakeAudioOutputs fresh;
        remake(fresh, manual);
        ASSERT_TRUE(open(2));
        send(head, head.size());
        // One chunk taken (two readings) and the reading before the next wait.
        ASSERT_TRUE(manual.waitForReads(3));
        size_t played = fresh.last().pcm.size();
        EXPECT_GT(played, 0u);
        manual.advance(c.pause);
        send(tail, tail.size());
        ASSERT_TRUE(decoderEnds(*client));
        EXPECT_EQ(fresh.last().calls, c.calls);
        EXPECT_EQ(audio_fixtures::differences(fresh.last().pcm, audio_fixtures::reference("stereo_44100")), "");
        destroyClient();
    }
}

// No thread runs before the first open and after a close; each open decodes a stream of its own.
TEST_P(AudioClientTest, TheDecoderRunsFromOpenToCloseAndEachOpenPlaysAStream)
{
    std::vector<unsigned char> const ogg = audio_fixtures::bytes("mono_22050.ogg");
    size_t const idle = settledThreadCount();
    // Sound before any open is read and dropped.
    send(ogg);
    EXPECT_TRUE(client->isQueueEmpty());
    EXPECT_EQ(threadCount(), idle);
    EXPECT_TRUE(outputs.outputs().empty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open(2));
        EXPECT_EQ(threadCount(), idle + 1);
        EXPECT_EQ(outputs.last().rate, AudioClientMac::DefaultRate);
        send(ogg);
        ASSERT_TRUE(decoderEnds(*client));
        EXPECT_EQ(outputs.last().rate, 22050);
        EXPECT_EQ(audio_fixtures::differences(outputs.last().pcm, audio_fixtures::reference("mono_22050")), "");
        close();
        EXPECT_TRUE(threadsReturnTo(idle));
        // Sound after the close is dropped as well.
        send(ogg);
        EXPECT_TRUE(client->isQueueEmpty());
    }
    EXPECT_EQ(outputs.outputs().size(), 4u);
}

TEST_P(AudioClientTest, ChunksAfterTheStreamEndedAreDropped)
{
    ASSERT_TRUE(open(1));
    std::vector<unsigned char> ogg = audio_fixtures::bytes("mono_44100.ogg");
    send(ogg);
    ASSERT_TRUE(decoderEnds(*client));
    size_t played = outputs.last().pcm.size();
    send(ogg);
    EXPECT_TRUE(client->isQueueEmpty());
    EXPECT_EQ(outputs.last().pcm.size(), played);
    // Requests are still served.
    close();
    EXPECT_TRUE(open(1));
}

TEST_P(AudioClientTest, DamagedStreamEndsTheDecoderAndRequestsAreStillServed)
{
    ASSERT_TRUE(open(2));
    send(audio_fixtures::bytes("damaged_header.ogg"));
    ASSERT_TRUE(decoderEnds(*client));
    EXPECT_TRUE(outputs.last().pcm.empty());
    EXPECT_TRUE(open(2));
    close();
    send(audio_fixtures::bytes("stereo_44100.ogg"));
    EXPECT_TRUE(client->isQueueEmpty());
    EXPECT_TRUE(open(2));
}

TEST_P(AudioClientTest, DataRequestsWhoseCountLies)
{
    ASSERT_TRUE(open(2));
    struct Case {
        int n;
        size_t sent;
        size_t outOfMemory;  // situations 3016 expected
    } const cases[] = {
        {-5, 0, 0},                   // a negative count reads nothing
        {0, 0, 0},
        {1000000000, 10, 1},          // past the queue's bound: read and dropped, never allocated
        {5 << 20, 10, 0},             // allocated, then the data ends: freed again
    };
    for (Case c : cases) {
        recorder->clear();
        std::vector<unsigned char> junk(c.sent, 0x4f);
        oneWay(AudioClient::Data, [&](CS_Channel& channel) {
            channel.writeInt(c.n);
            channel.write(junk.data(), static_cast<int>(junk.size()));
        });
        EXPECT_EQ(recorder->withId(3016).size(), c.outOfMemory) << c.n;
        EXPECT_TRUE(client->isQueueEmpty()) << c.n;
        EXPECT_TRUE(open(2)) << c.n;
    }
    // The stream still plays after them.
    send(audio_fixtures::bytes("stereo_44100.ogg"));
    ASSERT_TRUE(decoderEnds(*client));
    EXPECT_EQ(audio_fixtures::differences(outputs.last().pcm, audio_fixtures::reference("stereo_44100")), "");
}

// The same over outputs that keep every buffer: the decoder fills all twenty and waits.
class HeldAudioClientTest : public AudioClientTest {
protected:
    HeldAudioClientTest() : AudioClientTest(true) {}

    void fillEveryBuffer()
    {
        ASSERT_TRUE(open(2));
        send(audio_fixtures::bytes("stereo_44100.ogg"), 20000);
        ASSERT_TRUE(outputs.waitFor([](Outputs const& all) {
            return all.size() == 2 && all[1].held == AudioClientMac::BufferCount;
        }));
    }
};

INSTANTIATE_TEST_SUITE_P(Reads, HeldAudioClientTest, ::testing::Values(4096));

TEST_P(HeldAudioClientTest, CloseWhileTheDecoderWaitsForABuffer)
{
    fillEveryBuffer();
    close();
    // The decoder goes on without an output and reaches the stream's end.
    ASSERT_TRUE(decoderEnds(*client));
    FakeAudioOutputs::Output out = outputs.last();
    EXPECT_TRUE(out.disposed);
    EXPECT_EQ(out.bufferSizes.size(), static_cast<size_t>(AudioClientMac::BufferCount));
    EXPECT_EQ(out.enqueuedAfterDispose, 0);
    EXPECT_EQ(gWaveFreeBlockCount.load(), AudioClientMac::BufferCount);
}

TEST_P(HeldAudioClientTest, DestroyedWhileTheDecoderWaitsForABuffer)
{
    fillEveryBuffer();
    destroyClient();
    EXPECT_TRUE(outputs.last().disposed);
    EXPECT_EQ(outputs.last().enqueuedAfterDispose, 0);
}

TEST_P(HeldAudioClientTest, QueueHoldsAtMostEightMebibytes)
{
    fillEveryBuffer();
    std::vector<unsigned char> mebibyte(1 << 20, 0x11);
    for (int i = 0; i < 8; ++i)
        send(mebibyte, mebibyte.size());
    EXPECT_TRUE(recorder->withId(3016).empty());
    std::vector<unsigned char> more(1, 0x22);
    send(more);
    EXPECT_EQ(recorder->withId(3016).size(), 1u);
    EXPECT_FALSE(client->isQueueEmpty());
    // The request after it is read where it begins.
    EXPECT_TRUE(open(2));
}

// The audio client's class over fake outputs, for the host to make clients through.
class FakeOutputAudioClass : public CS_Class {
public:
    FakeOutputAudioClass(FakeAudioOutputs& outputs, ManualClock& clock)
        : CS_Class(CS_Version(4, 0, 1, 0)), m_outputs(outputs), m_clock(clock)
    {
    }
    CS_Component* newInstance() override { return new AudioClientMac(m_outputs.maker(), m_clock.clock()); }
    bool release(CS_Component* component) override
    {
        delete component;
        return component != nullptr;
    }

private:
    FakeAudioOutputs& m_outputs;
    ManualClock& m_clock;
};

// A session in which the host makes audio clients through the class factory, each on a channel
// of its own that it keeps open, as an independent host does.
class AudioSessionTest : public ::testing::Test {
protected:
    bool openTwin(HostMadeComponents::Twin const& twin)
    {
        return openOn(twin.host, CS_RCPtr<CS_Channel*>(twin.theirs), 2);
    }

    TwoTrees trees;
    SituationRecorder::Installed recorder;
    FakeAudioOutputs outputs;
    ManualClock clock;
    FakeOutputAudioClass audioClass{outputs, clock};
    HostMadeComponents host{trees, AudioClient::m_className, &audioClass, AudioClient::m_serverClassName,
                            CS_Version(4, 0, 1, 0)};
};

// Before the mend: 1 thread before, 101 after, and 100 outputs never disposed.
TEST_F(AudioSessionTest, HundredClientsMadeOpenedAndReleasedLeaveNoThreadBehind)
{
    size_t const before = settledThreadCount();
    std::vector<unsigned char> const ogg = audio_fixtures::bytes("mono_44100.ogg");
    for (int i = 0; i < 100; ++i) {
        HostMadeComponents::Twin& twin = host.make();
        ASSERT_TRUE(host.clientTwin(twin)) << i;
        ASSERT_TRUE(openTwin(twin)) << i;
        // Every tenth plays the start of a stream before the host lets go of it.
        if (i % 10 == 0) {
            CS_OutRequest request(twin.host, CS_RCPtr<CS_Channel*>(twin.theirs), AudioClient::Data);
            request.channel()->writeInt(static_cast<int>(ogg.size() / 2));
            request.channel()->write(ogg.data(), static_cast<int>(ogg.size() / 2));
            request.execute();
            request.release();
            twin.ours->serve();
        }
        host.release(twin);
    }
    EXPECT_TRUE(threadsReturnTo(before)) << "threads before " << before << ", after " << threadCount();
    Outputs made = outputs.outputs();
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](auto const& out) { return !out.disposed; }), 0);
}

TEST_F(AudioSessionTest, ASessionHoldsAtMostItsBoundOfAudioClients)
{
    std::vector<HostMadeComponents::Twin*> twins;
    for (int i = 0; i < AudioClient::MaxPerSession; ++i)
        twins.push_back(&host.make());
    ASSERT_TRUE(openTwin(*twins.back()));
    recorder->clear();
    EXPECT_EQ(failureCode([&] { host.make(); }), 3016);
    CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(true);
    EXPECT_TRUE(recorder->hasText(L"Refused a new audio component: the session holds 16 already"));
    // The refused client is gone with its id; those made before it still play.
    size_t withAudio = 0;
    unsigned int* ids = nullptr;
    int children = trees.a.root->enumChildren(ids);
    std::unique_ptr<unsigned int[]> idsOwner(ids);
    for (int i = 0; i < children; ++i)
        withAudio += dynamic_cast<AudioClient*>(trees.a.root->getChild(ids[i]).get()) != nullptr;
    EXPECT_EQ(withAudio, static_cast<size_t>(AudioClient::MaxPerSession));
    EXPECT_TRUE(openTwin(*twins.back()));
    // A released one makes room for the next.
    host.release(*twins.front());
    HostMadeComponents::Twin& next = host.make();
    EXPECT_TRUE(host.clientTwin(next));
    EXPECT_TRUE(openTwin(next));
}

TEST(AudioClientClass, StartRegistersTheClassAndFinishTakesItAway)
{
    ASSERT_TRUE(ComponentAudioStart());
    CS_Class* cls = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(AudioClient::m_className, &cls));
    EXPECT_TRUE(cls->getVersion() == CS_Version(4, 0, 1, 0));
    CS_Component* component = cls->newInstance();
    EXPECT_NE(dynamic_cast<AudioClientMac*>(component), nullptr);
    EXPECT_TRUE(cls->release(component));
    EXPECT_FALSE(cls->release(nullptr));
    ASSERT_TRUE(CS_ComponentServer::initialize(0, 0));  // held across the finish
    ComponentAudioFinish();
    EXPECT_FALSE(CS_ComponentServer::getServer()->getClassByName(AudioClient::m_className, &cls));
    EXPECT_TRUE(CS_ComponentServer::shutdown());
}

// The framework's last shutdown lets go of components still held (a closed channel queued on a
// dispatcher); an audio client among them hands itself back to its class, which the finish
// deletes only after that shutdown.
TEST(AudioClientClass, AClientThatTheLastShutdownLetsGoFindsItsClass)
{
    ASSERT_TRUE(ComponentAudioStart());
    CS_RCPtr<CS_Component*> component = newRegisteredComponent(AudioClient::m_className);
    ASSERT_TRUE(component);
    HeldUntilShutdown holder(component);
    component.reset();
    ComponentAudioFinish();
    EXPECT_FALSE(holder.held());
    EXPECT_EQ(CS_ComponentServer::getServer(), nullptr);
}

}  // namespace
