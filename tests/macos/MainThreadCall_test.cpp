// Calls that other threads hand to the main thread (session-component code 5). The test's own
// thread registers the event types and so is the main thread; it services the events itself.

#include "jutl/SDL/MainThreadCall.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/Signal.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int Generous = 10000;

class MainThreadCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
        ASSERT_TRUE(VL_RegisterUserEventTypes());
    }
    void TearDown() override { VL_ResumeMainThreadCalls(); }

    // Services session events on this (the main) thread until the future is ready.
    template <typename T>
    T serviceUntil(std::future<T>& result)
    {
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 10) == 1)
                VL_ServiceSessionComponentEvent(event);
        }
        return result.get();
    }
    // Waits (bounded) for the next session event and services it.
    bool serviceOne()
    {
        SDL_Event event;
        for (int i = 0; i < 1000; ++i) {
            if (SDL_WaitEventTimeout(&event, 10) == 1 && event.type == static_cast<Uint32>(SessionComponentEventId))
                return VL_ServiceSessionComponentEvent(event);
        }
        return false;
    }
};

TEST_F(MainThreadCallTest, AnotherThreadsCallRunsOnTheMainThread)
{
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    auto result = std::async(std::launch::async,
                             [&] { return VL_CallOnMainThread([&] { ranOn = std::this_thread::get_id(); }, Generous); });
    EXPECT_TRUE(serviceUntil(result));
    EXPECT_EQ(ranOn, mainThread);
}

TEST_F(MainThreadCallTest, OnTheMainThreadItRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(VL_CallOnMainThread([&] { ran = true; }, 0));
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadCallTest, AnAbandonedCallNeverRunsLate)
{
    std::atomic<bool> ran{false};
    // Time-out: nobody services the event while the caller waits.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return VL_CallOnMainThread([&] { ran = true; }, 50); }).get());
    // Stop signal: set while the caller waits without limit.
    Signal stop;
    auto stopped = std::async(std::launch::async, [&] { return VL_CallOnMainThread([&] { ran = true; }, 0xFFFFFFFF, &stop); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    stop.set();
    EXPECT_FALSE(stopped.get());
    // Both events are still queued; servicing them now runs neither.
    EXPECT_TRUE(serviceOne());
    EXPECT_TRUE(serviceOne());
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadCallTest, AfterTheLoopCallsFail)
{
    std::atomic<bool> ran{false};
    auto waiting = std::async(std::launch::async, [&] { return VL_CallOnMainThread([&] { ran = true; }, 0xFFFFFFFF); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    VL_EndMainThreadCalls();
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return VL_CallOnMainThread([&] { ran = true; }, Generous); }).get());
    EXPECT_FALSE(VL_CallOnMainThread([&] { ran = true; }, 0));
    EXPECT_FALSE(ran);
    // The ended call's event was taken out of the queue and freed.
    SDL_Event event;
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SessionComponentEventId, SessionComponentEventId), 0);
}

// Queued work runs only when the loop reaches it, in the order queued, from the main thread as
// from any other; work that never runs is destroyed unrun, so what it owns is freed.
TEST_F(MainThreadCallTest, QueuedWorkRunsInOrderWhenTheLoopReachesIt)
{
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> ran;
    std::vector<std::thread::id> ranOn;
    auto note = [&](std::string name) {
        return [&, name] {
            ran.push_back(name);
            ranOn.push_back(std::this_thread::get_id());
        };
    };
    EXPECT_TRUE(VL_QueueOnMainThread(note("main")));
    EXPECT_TRUE(std::async(std::launch::async, [&] { return VL_QueueOnMainThread(note("other")); }).get());
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(serviceOne());
    EXPECT_TRUE(serviceOne());
    EXPECT_EQ(ran, (std::vector<std::string>{"main", "other"}));
    EXPECT_EQ(ranOn, (std::vector<std::thread::id>{mainThread, mainThread}));
}

TEST_F(MainThreadCallTest, QueuedWorkThatNeverRunsIsFreed)
{
    std::atomic<bool> ran{false};
    auto owned = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owned;
    EXPECT_TRUE(VL_QueueOnMainThread([&ran, owned] { ran = true; }));
    owned.reset();
    EXPECT_FALSE(watch.expired());
    VL_EndMainThreadCalls();
    EXPECT_TRUE(watch.expired());
    owned = std::make_shared<int>(0);
    watch = owned;
    EXPECT_FALSE(VL_QueueOnMainThread([&ran, owned] { ran = true; }));
    owned.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadCallTest, AStopWhileTheCallRunsWaitsForItsEnd)
{
    // The stop arrives once the work has begun: the caller waits for the work, which may use its
    // data, and reports that it ran.
    Signal stop;
    std::atomic<bool> finished{false};
    auto result = std::async(std::launch::async, [&] {
        return VL_CallOnMainThread(
            [&] {
                stop.set();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                finished = true;
            },
            0xFFFFFFFF, &stop);
    });
    EXPECT_TRUE(serviceUntil(result));
    EXPECT_TRUE(finished);
}

// The program may end through exit() while another thread waits for the main thread (an X
// error's handler on the main thread while the clipboard's watcher waits for its look): the exit
// handlers must not wait for that thread, which waits again each time its call gives up. The
// child ends by SIGALRM when its exit hangs.
TEST_F(MainThreadCallTest, ExitEndsWhileAnotherThreadWaitsForTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Several waiters, so that there is hardly a moment when none waits.
            constexpr int Waiters = 4;
            for (int i = 0; i < Waiters; ++i)
                std::thread([] { VL_CallOnMainThread([] {}, 0xFFFFFFFF); }).detach();
            SDL_Event events[Waiters];
            for (int i = 0; i < 2000 && SDL_PeepEvents(events, Waiters, SDL_PEEKEVENT, SessionComponentEventId,
                                                       SessionComponentEventId) < Waiters;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            alarm(20);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
