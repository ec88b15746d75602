#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "dc/DCPixelBudget.h"
#include "dc/RIP/DCLimits.h"

namespace {

using Kind = DCPixelBudget::Kind;
constexpr unsigned long long GiB = 1ULL << 30;

// A share replaced by a larger one counts once; the bound is reached exactly, never passed; a
// refusal changes nothing; dropping a kind frees its shares only.
TEST(PixelBudget, SharesStayWithinTheSessionsBound)
{
    static_assert(DCMaxSessionPixelBytes == GiB);
    DCPixelBudget budget;
    budget.hold(Kind::Store, 0, 8ULL << 20);
    budget.hold(Kind::Surface, 1, 256ULL << 20);
    budget.hold(Kind::Surface, 1, 512ULL << 20);  // the surface under id 1 made again, larger
    EXPECT_EQ(budget.total(), 520ULL << 20);
    EXPECT_TRUE(budget.admits(Kind::Surface, 2, GiB - (520ULL << 20)));
    EXPECT_FALSE(budget.admits(Kind::Surface, 2, GiB - (520ULL << 20) + 1));
    EXPECT_THROW(budget.admit(Kind::Cursor, 3, GiB), std::length_error);
    EXPECT_TRUE(budget.admits(Kind::Surface, 1, GiB - (8ULL << 20))) << "in place of its own share";
    EXPECT_FALSE(budget.admits(Kind::Glyphs, 0, std::numeric_limits<unsigned long long>::max()));
    EXPECT_EQ(budget.total(), 520ULL << 20);
    budget.hold(Kind::CachedSurface, 1, 100);
    budget.forget(Kind::Surface);
    EXPECT_EQ(budget.total(), (8ULL << 20) + 100);
    budget.hold(Kind::CachedSurface, 1, 0);
    EXPECT_EQ(budget.total(), 8ULL << 20);
}

// Every session's shares count against the process's bound too; a session's budget gives back all
// it held when it is cleared or goes.
TEST(PixelBudget, SessionsShareTheProcesssBoundAndGiveBackWhatTheyHeld)
{
    constexpr unsigned long long MiB = 1ULL << 20;
    struct BoundRestored {
        ~BoundRestored() { DCPixelBudget::setProcessBound(DCMaxProcessPixelBytes); }
    } restored;
    static_assert(DCMaxProcessPixelBytes > DCMaxSessionPixelBytes);
    const unsigned long long base = DCPixelBudget::processTotal();
    DCPixelBudget::setProcessBound(base + 3 * MiB);
    DCPixelBudget first;
    first.hold(Kind::Surface, 1, 2 * MiB);
    {
        DCPixelBudget second;
        EXPECT_TRUE(second.admits(Kind::Surface, 1, MiB));
        EXPECT_FALSE(second.admits(Kind::Surface, 1, MiB + 1));
        EXPECT_THROW(second.admit(Kind::Store, 0, 2 * MiB), std::length_error);
        EXPECT_TRUE(first.admits(Kind::Surface, 1, 3 * MiB)) << "in place of its own share";
        second.hold(Kind::Store, 0, MiB);
        EXPECT_EQ(DCPixelBudget::processTotal(), base + 3 * MiB);
    }
    EXPECT_EQ(DCPixelBudget::processTotal(), base + 2 * MiB);
    first.clear();
    EXPECT_EQ(first.total(), 0u);
    EXPECT_EQ(DCPixelBudget::processTotal(), base);
}

TEST(PixelBudget, PixelBytesOfSizesOfEitherSignWithoutOverflow)
{
    EXPECT_EQ(DCPixelBudget::pixelBytes(8192, -8192), 256ULL << 20);
    EXPECT_EQ(DCPixelBudget::pixelBytes(0, 5), 0u);
    EXPECT_EQ(DCPixelBudget::pixelBytes(std::numeric_limits<long>::max(), std::numeric_limits<long>::max()),
              std::numeric_limits<unsigned long long>::max());
}

} // namespace
