/*
 * Checks that versions compare part by part from the major number down, each part as a signed
 * number, and that all six operators agree.
 */
#include "cs/component/CS_Version.h"

#include <gtest/gtest.h>

namespace {

struct Ordered {
    CS_Version lower;
    CS_Version higher;
};

} // namespace

TEST(Version, ComparesPartsInOrderAsSignedNumbers)
{
    // 1.2 against 1.10 would fail if parts were compared as text. The pair -32768 and 32767 would
    // fail if they were compared as unsigned numbers, or by a 16-bit difference that wraps.
    const Ordered cases[] = {
        {{1, 2, 0, 0}, {1, 10, 0, 0}},
        {{-1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 9, 9, 9}, {2, 0, 0, 0}},
        {{4, 0, 3, 0}, {4, 0, 3, 1}},
        {{4, 0, -32768, 0}, {4, 0, 32767, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.lower < c.higher);
        EXPECT_TRUE(c.lower <= c.higher);
        EXPECT_TRUE(c.lower != c.higher);
        EXPECT_TRUE(c.higher > c.lower);
        EXPECT_TRUE(c.higher >= c.lower);
        EXPECT_FALSE(c.lower == c.higher);
        EXPECT_FALSE(c.higher < c.lower);
    }
    const CS_Version version(6, 0, 1, 28571);
    CS_Version copy;
    EXPECT_TRUE(copy == CS_Version(0, 0, 0, 0));
    copy = version;
    EXPECT_TRUE(copy == version);
    EXPECT_TRUE(copy <= version && copy >= version);
    EXPECT_EQ(copy.getMajorVersion(), 6);
    EXPECT_EQ(copy.getMinorVersion(), 0);
    EXPECT_EQ(copy.getRevisionNumber(), 1);
    EXPECT_EQ(copy.getBuildNumber(), 28571);
}
