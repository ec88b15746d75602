// The channels' process-wide storage slots while the framework stops and starts again: channels
// on other threads still reserve, free and clean slots meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cs/component/CS_Channel.h"

namespace {

void noCleanup(int) {}

TEST(ChannelStorage, SlotsAreUsedOnAnotherThreadWhileChannelsStopAndStart)
{
    ASSERT_TRUE(CS_Channel::startup());
    std::atomic<bool> done{false};
    std::atomic<int> reserved{0};
    std::thread user([&] {
        while (!done.load()) {
            const int slot = CS_Channel::reserveStorage(&noCleanup);
            if (slot >= 0) {
                ++reserved;
                CS_Channel::freeStorage(slot);
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        CS_Channel::shutdown();
        ASSERT_TRUE(CS_Channel::startup());
    }
    done = true;
    user.join();
    CS_Channel::shutdown();
    EXPECT_EQ(CS_Channel::reserveStorage(&noCleanup), -1) << "no slots once the channels are stopped";
    ASSERT_TRUE(CS_Channel::startup());
    EXPECT_GE(CS_Channel::reserveStorage(&noCleanup), 0);
    CS_Channel::shutdown();
}

} // namespace
