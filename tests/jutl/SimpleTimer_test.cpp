/*
 * Tests elapsed time against a tick the test sets by hand, then runs the front object once on the
 * real clock.
 */
#include "jutl/MACOSX/SimpleTimerImplPthread.h"
#include "jutl/SimpleTimer.h"

#include <gtest/gtest.h>

namespace {

// Shared with fakeTick; set it before making or restarting a timer, as both take their start from
// it.
unsigned long long g_tick = 0;

unsigned long long fakeTick()
{
    return g_tick;
}

TEST(SimpleTimer, ElapsedTimeSurvivesTheThirtyTwoBitWrap)
{
    struct Case {
        unsigned long long start;
        unsigned long long now;
        unsigned int elapsed;
    };
    // In the first row 0x100000010 - 0xFFFFFFF0 = 0x20, although the low 32 bits went down.
    const Case cases[] = {
        {0xFFFFFFF0ULL, 0x1'0000'0010ULL, 0x20},  // the 64-bit tick crossed 2^32
        {0x2'FFFF'FFF0ULL, 0x3'0000'0005ULL, 0x15},
        {1000, 1000, 0},
        {5, 123456, 123451},
    };
    for (const Case& c : cases) {
        g_tick = c.start;
        SimpleTimerImplPthread timer(&fakeTick);
        g_tick = c.now;
        EXPECT_EQ(timer.getElapsedTime(), c.elapsed) << std::hex << c.start << " -> " << c.now;
    }
}

TEST(SimpleTimer, RestartTakesANewStart)
{
    g_tick = 100;
    SimpleTimerImplPthread timer(&fakeTick);
    g_tick = 350;
    EXPECT_EQ(timer.getElapsedTime(), 250u);
    timer.restart();
    g_tick = 400;
    EXPECT_EQ(timer.getElapsedTime(), 50u);
}

TEST(SimpleTimer, FrontObjectMeasuresRealTime)
{
    SimpleTimer timer;
    // A loose bound, so a slow machine does not fail the test.
    EXPECT_LT(timer.getElapsedTime(), 60000u);
    timer.restart();
    EXPECT_LT(timer.getElapsedTime(), 60000u);
}

} // namespace
