#include <gtest/gtest.h>

#include "dc/DCBeeper.h"

namespace {

int tries = 0;
bool deviceThere = true;

bool countedSound()
{
    ++tries;
    return deviceThere;
}

// With a device every beep plays; without one only the first beep tries to open it.
TEST(Beeper, ASessionStopsTryingOnceItFoundNoSoundDevice)
{
    for (bool there : {true, false}) {
        tries = 0;
        deviceThere = there;
        DCBeeper beeper(countedSound);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(beeper.beep(), there) << i;
        EXPECT_EQ(tries, there ? 50 : 1) << there;
    }
}

} // namespace
