/*
 * Checks the two tables that give POSIX descriptors Windows-style sharing and byte-range locks.
 * ShareMap counts, per path, the access and share modes of the registered descriptors, and a new
 * open is tested against those counts. LockMap keeps, per path, the descriptors and their locked
 * regions, and is asked before a read, write or lock. In both, a descriptor must be registered
 * before it takes part, and removing a path's last descriptor removes its record. The larger tests
 * run tables of cases, each on a fresh map.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Components/File/LockMap.h"
#include "Components/File/ShareMap.h"

namespace {

// The same bits serve as access and as share mode, so all four masks of a case are written with
// them.
constexpr unsigned int R = ShareMap::AccessRead, W = ShareMap::AccessWrite, RW = R | W;
constexpr int64_t Max = std::numeric_limits<int64_t>::max();

// What the file layer does around an open: a check without counting, then the registration.
bool openHandle(ShareMap& map, int descriptor, std::string const& path, unsigned int access, unsigned int share)
{
    // A path without a record has nothing to conflict with, so the check is skipped. A refused
    // open returns before it registers, which leaves the descriptor free for another try.
    if (map.HasShareLock(path) && !map.CheckShareAccess(access, share, ShareMap::NoDescriptor, path, false))
        return false;
    // The order differs from the check above: share comes before access here.
    return map.AddShareLock(descriptor, path, share, access);
}

TEST(ShareMapTest, SecondOpenAgainstTheFirstHandlesShareMode)
{
    // An open passes when each counted handle shares the access it wants and its own share mode
    // covers the access those handles have. For example, R shared as R refuses a later W, whatever
    // that one shares.
    struct Case {
        unsigned int firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    };
    Case const cases[] = {
        {R, R, W, RW, false},  // the first lets nobody write
        {R, R, R, R, true},
        {R, RW, R, R, true},
        {W, 0, R, RW, false},
        {W, 0, W, RW, false},
        {W, 0, 0, 0, true},    // no access: allowed and not counted
        {RW, RW, R, 0, false},  // the second would let nobody read, but the first reads
        {RW, RW, W, R, false},  // ... or write
        {RW, RW, RW, RW, true},
        {0, 0, RW, 0, true},    // the first was never counted
    };
    for (Case const& c : cases) {
        ShareMap map;
        ASSERT_TRUE(openHandle(map, 1, "/f", c.firstAccess, c.firstShare));
        EXPECT_EQ(openHandle(map, 2, "/f", c.secondAccess, c.secondShare), c.allowed)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        // Another path is never affected.
        EXPECT_TRUE(openHandle(map, 3, "/g", c.secondAccess, c.secondShare));
    }
}

TEST(ShareMapTest, ClosedHandlesNoLongerTakePart)
{
    ShareMap map;
    ASSERT_TRUE(openHandle(map, 1, "/f", R, RW));
    ASSERT_TRUE(openHandle(map, 2, "/f", R, R));
    // Handle 1 shares writing but handle 2 shares only reading, and one objecting handle is
    // enough.
    EXPECT_FALSE(openHandle(map, 3, "/f", W, RW));
    EXPECT_TRUE(map.RemoveShareLock(2));
    EXPECT_TRUE(openHandle(map, 3, "/f", W, RW));
    // Handles 1 (R) and 3 (W) are left, both sharing RW: two opens, one reader, one writer, and
    // two that share writing.
    ShareMap::ShareInfoItem const* counts = map.FindShareItem("/f");
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->opens, 2u);
    EXPECT_EQ(counts->readers, 1u);
    EXPECT_EQ(counts->writers, 1u);
    EXPECT_EQ(counts->shareWrite, 2u);
    EXPECT_EQ(counts->referenceCount, 2);

    EXPECT_TRUE(map.RemoveShareLock(1));
    EXPECT_TRUE(map.RemoveShareLock(3));
    EXPECT_FALSE(map.HasShareLock("/f"));
    // Handle 3 is already gone, so a second removal reports false.
    EXPECT_FALSE(map.RemoveShareLock(3));
    EXPECT_EQ(map.FindHandleItem(1), nullptr);
}

TEST(ShareMapTest, UncountedHandlesStillHoldTheRecord)
{
    ShareMap map;
    ASSERT_TRUE(openHandle(map, 1, "/f", 0, 0));
    ASSERT_TRUE(openHandle(map, 2, "/f", W, 0));
    EXPECT_TRUE(map.RemoveShareLock(2));
    EXPECT_TRUE(map.HasShareLock("/f"));
    // Handle 1 opened without access, so it is not among the opens, yet its reference keeps the
    // record after handle 2 has left.
    EXPECT_EQ(map.FindShareItem("/f")->opens, 0u);
    EXPECT_TRUE(map.RemoveShareLock(1));
    EXPECT_FALSE(map.HasShareLock("/f"));
}

TEST(ShareMapTest, ADescriptorRegistersOnce)
{
    ShareMap map;
    EXPECT_TRUE(map.AddShareLock(4, "/f", R, R));
    // Refused although the path differs, since a descriptor stands for one open file. The refusal
    // must not leave a record for /g behind.
    EXPECT_FALSE(map.AddShareLock(4, "/g", R, R));
    EXPECT_FALSE(map.HasShareLock("/g"));
    EXPECT_EQ(map.FindShareItem("/f")->referenceCount, 1);
}

TEST(LockMapTest, ReadsAndWritesAgainstLocksOfOtherDescriptors)
{
    // Ranges are compared with exclusive ends: a lock at 10 of length 5 covers 10 to 14, so one
    // byte at 14 is refused and a read from 15 passes. An equal start is refused even when the
    // lock has length 0. In the case with Max - 5 and length 10 the end is held at Max, which is
    // above the lock's start Max - 1, so the two meet.
    struct Case {
        int64_t lockOffset, lockLength;
        int reader;
        int64_t offset, length;
        bool allowed;
    };
    // Descriptor 1 holds the lock; 2 is another descriptor of the same file.
    Case const cases[] = {
        {10, 5, 2, 0, 10, true},  // bytes 0 to 9 end where the lock begins
        {10, 5, 2, 0, 11, false},
        {10, 5, 2, 15, 10, true},
        {10, 5, 2, 14, 1, false},
        {10, 5, 2, 0, 9, true},
        {10, 5, 1, 10, 10, true},  // the lock's own descriptor
        {10, 0, 2, 10, 4, false},  // the same start meets whatever the lengths
        {10, 0, 2, 6, 4, true},    // 6 + 4 is not above 10
        {10, 0, 2, 11, 4, true},
        // Ends beyond the 64-bit range count as the largest offset instead of wrapping.
        {Max - 1, 10, 2, 0, 5, true},
        {Max - 1, 10, 2, Max - 5, 10, false},
        {0, Max, 2, Max - 1, 1, false},
        {5, Max, 2, 3, Max, false},
        // A negative length reaches nothing beyond its own start.
        {100, -1, 2, 50, 10, true},
        {100, -1, 2, 100, 1, false},
        {100, -1, 2, 99, 1, true},
    };
    for (Case const& c : cases) {
        LockMap map;
        map.AddHandle(1, "/f");
        map.AddHandle(2, "/f");
        map.AddHandle(3, "/g");
        ASSERT_TRUE(map.SetLock(1, c.lockOffset, c.lockLength));
        EXPECT_EQ(map.CanRead(c.reader, c.offset, c.length), c.allowed)
            << "lock " << c.lockOffset << "+" << c.lockLength << ", " << c.reader << " at " << c.offset << "+"
            << c.length;
        // A lock stops reads and writes alike, so both must give the same answer.
        EXPECT_EQ(map.CanWrite(c.reader, c.offset, c.length), c.allowed);
        EXPECT_TRUE(map.CanRead(3, c.offset, c.length));
    }
}

TEST(LockMapTest, LocksMayNotOverlapAnyRegionAndUnlockNeedsTheExactRange)
{
    LockMap map;
    map.AddHandle(1, "/f");
    map.AddHandle(2, "/f");
    ASSERT_TRUE(map.SetLock(1, 10, 5));
    EXPECT_FALSE(map.SetLock(1, 12, 1));  // its own region too
    EXPECT_FALSE(map.SetLock(2, 10, 1));
    // Regions may touch: 10 + 5 ends at 15, where this one begins, and the next one, 5 + 5, ends
    // at 10.
    EXPECT_TRUE(map.SetLock(2, 15, 1));
    EXPECT_TRUE(map.SetLock(2, 5, 5));
    // The start matches but the length does not; the call after it has the right range but the
    // wrong descriptor. Neither removes anything.
    EXPECT_FALSE(map.RemoveLock(1, 10, 4));
    EXPECT_FALSE(map.RemoveLock(2, 10, 5));
    EXPECT_TRUE(map.RemoveLock(1, 10, 5));
    EXPECT_FALSE(map.RemoveLock(1, 10, 5));
    EXPECT_TRUE(map.CanRead(2, 10, 5));
}

TEST(LockMapTest, ClosingADescriptorEndsItsLocksAndTheLastEndsTheItem)
{
    LockMap map;
    map.AddHandle(1, "/f");
    // Adding a descriptor again changes nothing: two handles are counted, and a single
    // RemoveHandle(1) ends it below.
    map.AddHandle(1, "/f");
    map.AddHandle(2, "/f");
    ASSERT_EQ(map.GetLockItemByFileName("/f")->GetNumOfHandles(), 2u);
    ASSERT_TRUE(map.SetLock(1, 0, 100));
    EXPECT_FALSE(map.CanRead(2, 50, 1));
    EXPECT_TRUE(map.RemoveHandle(1));
    EXPECT_TRUE(map.CanRead(2, 50, 1));
    EXPECT_TRUE(map.GetLockItemByFileName("/f")->regions().empty());
    EXPECT_FALSE(map.GetLockItemByFileName("/f")->HasHandle(1));
    EXPECT_TRUE(map.RemoveHandle(2));
    EXPECT_EQ(map.GetLockItemByFileName("/f"), nullptr);
    EXPECT_FALSE(map.RemoveHandle(2));
}

TEST(LockMapTest, UnknownDescriptorsCanDoNothing)
{
    LockMap map;
    map.AddHandle(1, "/f");
    // No lock is set at all; the refusal comes only from descriptor 9 not being registered.
    EXPECT_FALSE(map.CanRead(9, 0, 1));
    EXPECT_FALSE(map.CanWrite(9, 0, 1));
    EXPECT_FALSE(map.SetLock(9, 0, 1));
    EXPECT_FALSE(map.RemoveLock(9, 0, 1));
}

}  // namespace
