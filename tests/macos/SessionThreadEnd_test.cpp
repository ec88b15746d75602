// The order between the session thread's last SDL call and the program's SDL teardown: a call
// under way is waited for, none begins once the teardown has, and a stuck call holds the
// teardown only up to its bound.

#include "app/macos/SessionThreadEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto Generous = 10s;

TEST(SessionThreadEnd, TheTeardownWaitsForTheLastCallUnderWayAndSeesAllItDid)
{
    SessionThreadEnd end;
    std::promise<void> callBegun;
    std::promise<void> mayFinish;
    int writtenByTheCall = 0; // plain on purpose: the teardown's read must be ordered after the write
    std::thread session([&] {
        EXPECT_TRUE(end.runLastSdlCall([&] {
            callBegun.set_value();
            mayFinish.get_future().wait();
            writtenByTheCall = 1;
        }));
    });
    callBegun.get_future().wait();
    auto teardown = std::async(std::launch::async, [&] {
        const bool returned = end.closeForTeardown(Generous);
        return returned ? writtenByTheCall : -1;
    });
    EXPECT_EQ(teardown.wait_for(50ms), std::future_status::timeout) << "the teardown did not wait";
    mayFinish.set_value();
    EXPECT_EQ(teardown.get(), 1);
    session.join();
}

TEST(SessionThreadEnd, NoLastCallBeginsOnceTheTeardownHas)
{
    SessionThreadEnd end;
    EXPECT_TRUE(end.closeForTeardown(Generous));
    bool ran = false;
    EXPECT_FALSE(end.runLastSdlCall([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(SessionThreadEnd, AStuckLastCallHoldsTheTeardownOnlyUpToItsBound)
{
    SessionThreadEnd end;
    std::promise<void> callBegun;
    std::promise<void> mayFinish;
    std::thread session([&] {
        end.runLastSdlCall([&] {
            callBegun.set_value();
            mayFinish.get_future().wait();
        });
    });
    callBegun.get_future().wait();
    EXPECT_FALSE(end.closeForTeardown(20ms));
    mayFinish.set_value();
    session.join();
}

TEST(SessionThreadEnd, AThrowingLastCallStillEndsItsTurn)
{
    SessionThreadEnd end;
    EXPECT_THROW(end.runLastSdlCall([] { throw 1; }), int);
    EXPECT_TRUE(end.closeForTeardown(0ms));
}

} // namespace
