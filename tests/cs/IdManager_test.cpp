#include "cs/component/CS_IdManager.h"

#include "cs/component/CS_Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

unsigned int g_minimum = 0;
unsigned int g_maximum = 0;

bool testRange(unsigned int& minimum, unsigned int& maximum)
{
    minimum = g_minimum;
    maximum = g_maximum;
    return true;
}

class IdManagerTest : public ::testing::Test {
protected:
    void SetUp() override { CS_IdManager::setRangeSource(&testRange); }
    void TearDown() override { CS_IdManager::setRangeSource(nullptr); }

    static void useRange(unsigned int minimum, unsigned int maximum)
    {
        g_minimum = minimum;
        g_maximum = maximum;
    }
};

} // namespace

TEST_F(IdManagerTest, IssuesTheRangeThenZero)
{
    useRange(5, 7);
    CS_IdManager ids;
    EXPECT_EQ(ids.createId(), 5u);
    EXPECT_EQ(ids.createId(), 6u);
    EXPECT_EQ(ids.createId(), 7u);
    EXPECT_EQ(ids.createId(), 0u);
    EXPECT_EQ(ids.createId(), 0u);
}

TEST_F(IdManagerTest, TopOfTheIdSpaceDoesNotWrap)
{
    useRange(0xFFFFFFFE, 0xFFFFFFFF);
    CS_IdManager ids;
    EXPECT_EQ(ids.createId(), 0xFFFFFFFEu);
    EXPECT_EQ(ids.createId(), 0xFFFFFFFFu);
    EXPECT_EQ(ids.createId(), 0u);
    EXPECT_EQ(ids.createId(), 0u);
}

TEST_F(IdManagerTest, RecyclesOldestOnlyPastTwentyWaiting)
{
    useRange(1, 1000);
    CS_IdManager ids;
    std::vector<unsigned int> issued;
    for (int i = 0; i < 21; ++i)
        issued.push_back(ids.createId());
    for (int i = 0; i < 20; ++i)
        ids.releaseId(issued[i]);
    EXPECT_EQ(ids.createId(), 22u) << "20 waiting: still fresh ids";
    ids.releaseId(issued[20]);
    EXPECT_EQ(ids.createId(), issued[0]) << "21 waiting: the first id released";
    EXPECT_EQ(ids.createId(), 23u) << "20 waiting again";
}

TEST_F(IdManagerTest, IgnoresIdsOutsideTheRange)
{
    useRange(5, 7);
    CS_IdManager ids;
    for (unsigned int id : {4u, 8u, 0u, 0xFFFFFFFFu})
        ids.releaseId(id);
    EXPECT_EQ(ids.createId(), 5u);
}

TEST_F(IdManagerTest, IdReleasedTwiceIsHandedOutOnce)
{
    useRange(1, 1000);
    CS_IdManager ids;
    for (int i = 0; i < 21; ++i)
        ids.createId();
    ids.releaseId(1);
    ids.releaseId(1);
    for (unsigned int id = 2; id <= 21; ++id)
        ids.releaseId(id);
    const unsigned int first = ids.createId();
    const unsigned int second = ids.createId();
    EXPECT_EQ(first, 1u);
    EXPECT_NE(second, 1u);
    // The id may be queued again once it has been handed out.
    ids.releaseId(1);
    for (unsigned int id = 3; id <= 21; ++id)
        EXPECT_NE(ids.createId(), 1u);
}

TEST_F(IdManagerTest, SetIdRangeActsOnlyOnANewMinimum)
{
    useRange(5, 7);
    CS_IdManager ids;
    ids.createId();
    unsigned int minimum = 0;
    unsigned int maximum = 0;

    ids.setIdRange(5, 9);
    ids.getIdRange(minimum, maximum);
    EXPECT_EQ(minimum, 5u);
    EXPECT_EQ(maximum, 7u);
    EXPECT_EQ(ids.createId(), 6u);

    ids.setIdRange(100, 101);
    ids.getIdRange(minimum, maximum);
    EXPECT_EQ(minimum, 100u);
    EXPECT_EQ(maximum, 101u);
    EXPECT_EQ(ids.createId(), 100u);
    EXPECT_EQ(ids.createId(), 101u);
    EXPECT_EQ(ids.createId(), 0u);
}

// A range moved back over ids already handed out continues above the highest of them that lies
// in it.
TEST_F(IdManagerTest, ARangeMovedBackDoesNotHandOutAnIdInUseAgain)
{
    useRange(5, 100);
    CS_IdManager ids;
    for (int i = 0; i < 3; ++i)
        ids.createId();
    ids.setIdRange(50, 60);
    EXPECT_EQ(ids.createId(), 50u) << "no id handed out in the range: from its minimum";
    ids.setIdRange(5, 100);
    EXPECT_EQ(ids.createId(), 51u);
    ids.setIdRange(6, 40);
    EXPECT_EQ(ids.createId(), 8u) << "5 to 7 handed out below 40";
    ids.setIdRange(20, 51);
    EXPECT_EQ(ids.createId(), 0u) << "51, the top, is in use";
    ids.setIdRange(0x7000, 0x7000);
    EXPECT_EQ(ids.createId(), 0x7000u);
}

// Each range keeps the exact run of ids it handed out, however often the range moves: a range in
// which no id was ever handed out starts at its minimum, and released ids still come back only
// once more than 20 wait, oldest first.
TEST_F(IdManagerTest, TheRecordOfHandedOutIdsStaysExactOverManyRangeMoves)
{
    useRange(1, 50);
    CS_IdManager ids;
    for (unsigned int id = 1; id <= 21; ++id)
        EXPECT_EQ(ids.createId(), id);
    for (unsigned int id = 1; id <= 20; ++id)
        ids.releaseId(id);
    for (unsigned int block = 1; block < 10; ++block) {
        ids.setIdRange(100 * block + 1, 100 * block + 50);
        EXPECT_EQ(ids.createId(), 100 * block + 1) << "20 waiting: fresh ids";
    }
    ids.setIdRange(22, 99);
    EXPECT_EQ(ids.createId(), 22u) << "the tenth move: none of 22 to 99 was handed out";
    ids.setIdRange(102, 150);
    EXPECT_EQ(ids.createId(), 102u) << "only 101 was handed out in 101 to 150";
    ids.setIdRange(1, 99);
    EXPECT_EQ(ids.createId(), 23u) << "1 to 22 were handed out";
    ids.releaseId(21);
    EXPECT_EQ(ids.createId(), 1u) << "21 waiting: the first id released";
    EXPECT_EQ(ids.createId(), 24u) << "20 waiting again";
}

// The record holds one run per range that handed out ids, up to a bound far above the moves of
// a real connection; past it the range refuses to move, and the one it has goes on.
TEST_F(IdManagerTest, ARangeThatCannotBeRecordedDoesNotMove)
{
    useRange(1, 0xFFFFFF);
    CS_IdManager ids;
    static_assert(CS_IdManager::MaxRuns >= 1000);
    for (unsigned int move = 1; move <= CS_IdManager::MaxRuns; ++move) {
        ids.createId();
        ids.setIdRange(move * 10 + 1, move * 10 + 5);
    }
    EXPECT_EQ(ids.createId(), CS_IdManager::MaxRuns * 10 + 1);
    EXPECT_THROW(ids.setIdRange(0x100000, 0x100005), CS_Exception);
    unsigned int minimum = 0;
    unsigned int maximum = 0;
    ids.getIdRange(minimum, maximum);
    EXPECT_EQ(minimum, CS_IdManager::MaxRuns * 10 + 1);
    EXPECT_EQ(ids.createId(), CS_IdManager::MaxRuns * 10 + 2);
}
