// The main-thread channel processor, driven by a test loop that pumps SDL events on the test's
// thread (the events subsystem only), with a clock that each served request moves on by 70 ms.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cs/component/CS_ChannelProcessorSDL.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "cs/connection/CS_Connection.h"
#include "jutl/SDL/UserEvents.h"
#include "tests/cs/support/BridgeFixtures.h"

namespace {

constexpr int Step = 0x40;
constexpr unsigned long long StepTime = 70;

unsigned long long g_now = 0;
unsigned long long testClock()
{
    return g_now;
}

// Serves request Step: notes its value and moves the clock on.
class Worker : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        if (request.getRequestId() != Step)
            return CS_Component::processRequest(request);
        int value = request.channel()->readInt();
        request.release();
        served.push_back(value);
        log->push_back(std::to_wstring(value));
        g_now += StepTime;
        if (whenServed)
            whenServed(value);
    }

    std::vector<int> served;
    std::vector<std::wstring>* log = nullptr;
    std::function<void(int)> whenServed;
};

class RecordingConnectionListener : public CS_ConnectionListener {
public:
    void connectionInitialized(CS_RCPtr<CS_Connection*> const&) override { ++initialized; }
    void connectionEnded(CS_RCPtr<CS_Connection*> const&) override { ++ended; }

    std::atomic<int> initialized{0};
    std::atomic<int> ended{0};
};

class ChannelProcessorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_TRUE(VL_RegisterUserEventTypes());
        s_otherEvent = SDL_RegisterEvents(1);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        g_now = 1000;
        CS_ComponentServer::initialize(0, 0);
        side = BridgeSide::make(5);
        worker = attachComponent<Worker>(CS_RCPtr<CS_Component*>(side.bridge), 9, L"Test::Worker");
        worker->log = &log;
        processor = std::make_unique<CS_ChannelProcessorSDL>(&testClock);
        ASSERT_TRUE(processor->initialize());
        channel = side.bridge->createChannel(11, -1);
        channel->selectListener(processor.get());
    }
    void TearDown() override
    {
        if (channel)
            channel->selectListener(nullptr);
        channel.reset();
        worker->release();
        worker.reset();
        side.teardown();
        pump();
        processor.reset();
        CS_ComponentServer::shutdown();
    }

    // Requests Step with the values, delivered as one piece.
    void deliver(std::vector<int> const& values)
    {
        std::vector<unsigned char> bytes;
        for (int value : values)
            bytes = bytes + requestHeader(side.bridge, worker, Step) + wireInt(value);
        channel->enqueue(static_cast<int>(bytes.size()), bytes.data(), true);
    }

    // Handles the queued events as the main loop does, also those posted meanwhile (a poll stops
    // at the events queued after it began); each turn and each other event is logged.
    void pump()
    {
        SDL_Event event;
        for (;;) {
            int handled = 0;
            for (; SDL_PollEvent(&event); ++handled)
                handle(event);
            if (handled == 0 && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
                return;
        }
    }
    void handle(SDL_Event const& event)
    {
        if (event.type == static_cast<Uint32>(ChannelProcessorEventId)) {
            log.push_back(L"turn" + std::to_wstring(event.user.code));
            CS_ChannelProcessorSDL::processEvent(event);
        } else if (event.type == s_otherEvent) {
            log.push_back(L"other");
        }
    }
    // Pumps until done() holds and nothing is queued, waiting for events up to 10 s in all.
    bool pumpUntil(std::function<bool()> const& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        SDL_Event event;
        while (std::chrono::steady_clock::now() < end) {
            if (SDL_WaitEventTimeout(&event, 10))
                handle(event);
            else if (done())
                return true;
        }
        return false;
    }
    static void postOther()
    {
        SDL_Event event{};
        event.type = s_otherEvent;
        SDL_PushEvent(&event);
    }

    static Uint32 s_otherEvent;
    std::vector<std::wstring> log;
    BridgeSide side;
    CS_RCPtr<Worker*> worker;
    std::unique_ptr<CS_ChannelProcessorSDL> processor;
    CS_RCPtr<CS_BridgeChannel*> channel;
};

Uint32 ChannelProcessorTest::s_otherEvent = 0;

TEST_F(ChannelProcessorTest, ContinuousRequestsAreServedInTurnsWithOtherEventsBetween)
{
    worker->whenServed = [](int value) {
        if (value == 1)
            postOther();
    };
    deliver({1, 2, 3, 4, 5, 6, 7});
    pump();
    EXPECT_EQ(log, (std::vector<std::wstring>{L"turn0", L"1", L"2", L"3", L"other", L"turn0", L"4", L"5", L"6", L"turn0", L"7"}));
}

TEST_F(ChannelProcessorTest, DataForTheChannelBeingServedIsTakenByTheRunningTurn)
{
    worker->whenServed = [this](int value) {
        if (value == 1)
            deliver({2});
    };
    deliver({1});
    pump();
    EXPECT_EQ(log, (std::vector<std::wstring>{L"turn0", L"1", L"2"}));
}

TEST_F(ChannelProcessorTest, TurnForAChannelThatLostItsOwnerServesNothing)
{
    deliver({1});
    EXPECT_TRUE(side.bridge->destroyChannel(11));
    pump();
    EXPECT_TRUE(worker->served.empty());
    EXPECT_EQ(log, std::vector<std::wstring>{L"turn0"});
}

TEST_F(ChannelProcessorTest, ClosedChannelIsDestroyedOnTheMainThread)
{
    EXPECT_TRUE(channel->release());
    EXPECT_TRUE(side.bridge->lookupChannel(11));
    pump();
    EXPECT_EQ(log, std::vector<std::wstring>{L"turn1"});
    EXPECT_FALSE(side.bridge->lookupChannel(11));
    EXPECT_FALSE(channel->getOwner());
}

// The owner of a processor may delete it while events that name it are still queued: the loop
// skips them and frees what they carry (the sanitizers see a use after free or a leak).
TEST_F(ChannelProcessorTest, EventsOfADeletedProcessorAreSkippedAndTheirRecordsFreed)
{
    deliver({1});
    EXPECT_TRUE(channel->release());
    channel->selectListener(nullptr);
    processor.reset();
    pump();
    EXPECT_EQ(log, (std::vector<std::wstring>{L"turn0", L"turn1"}));
    EXPECT_TRUE(worker->served.empty());
    // The closed channel's destruction went with its processor; the bridge's end takes it.
    EXPECT_TRUE(side.bridge->lookupChannel(11));
}

TEST_F(ChannelProcessorTest, EndedConnectionIsDestroyedOnTheMainThreadBeforeTheListenerHears)
{
    struct Case {
        bool withListener;
        int selections;
    };
    for (Case c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.selections);
        log.clear();
        CS_ChannelProcessorSDL connectionProcessor(&testClock);
        ASSERT_TRUE(connectionProcessor.initialize());
        RecordingConnectionListener listener;
        CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
        if (c.withListener)
            connection->selectListener(&listener);
        for (int i = 0; i < c.selections; ++i)
            connectionProcessor.selectConnectionListener(connection);
        EXPECT_EQ(connectionProcessor.waitForChannelProcessorTermination(0), 258);
        std::atomic<bool> returned{false};
        std::thread reading([&] {
            connectionProcessor.connectionEnded(connection);
            returned = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return returned.load(); }));
        reading.join();
        // One end, told once, after the destruction and before the processor finishes.
        EXPECT_EQ(log, (std::vector<std::wstring>{L"turn2", L"turn3"}));
        EXPECT_EQ(listener.ended, c.withListener ? 1 : 0);
        EXPECT_EQ(connectionProcessor.waitForChannelProcessorTermination(0), 0);
    }
}

}  // namespace
