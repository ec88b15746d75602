/*
 * Checks a map from class names to versions: its bytes on a channel, its merge, its copying and
 * removal, and its form in a logger. The wire tests write a map on one tree's channel or deliver
 * hand-made bytes, then read them into a map that already holds a stale entry, so a read has to
 * replace the old contents and not add to them. The other tests build maps from plain lists and
 * compare what comes back by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Exception.h"
#include "tests/cs/support/RecordingLogger.h"
#include "tests/support/Failures.h"
#include "tests/support/TwoTrees.h"

namespace {

using Entries = std::vector<std::pair<std::wstring, CS_Version>>;

// Asks for the given names in order and leaves out the absent ones. Entries nobody asks for stay
// unseen, so several tests also compare getCount().
Entries entriesOf(CS_ClassVersionMap& map, std::vector<std::wstring> const& names)
{
    Entries found;
    for (std::wstring const& name : names) {
        CS_Version version;
        if (map.lookup(name.c_str(), version))
            found.emplace_back(name, version);
    }
    return found;
}

CS_ClassVersionMap mapOf(Entries const& entries)
{
    CS_ClassVersionMap map;
    for (auto const& [name, version] : entries)
        map.add(name.c_str(), version);
    return map;
}

// Written on tree a's channel, read from tree b's, which receives chunk bytes per read.
class VersionMapWireTest : public ::testing::TestWithParam<int> {
protected:
    VersionMapWireTest() : trees(CS_Version(4, 0, 3, 0), GetParam()) {}

    std::vector<unsigned char> written(CS_ClassVersionMap& map)
    {
        map >> static_cast<CS_Channel*>(trees.a.channel);
        // Flushing first pushes out bytes the channel may still be holding, so that takeSent()
        // returns the whole map.
        trees.a.channel->flush();
        return trees.a.channel->takeSent();
    }

    TwoTrees trees;
};

// The two-entry message is 33 bytes long: 1 byte per read splits every name and short, 3 cuts some
// of them in the middle, and 4096 can take it all at once.
INSTANTIATE_TEST_SUITE_P(Chunks, VersionMapWireTest, ::testing::Values(1, 3, 4096));

TEST_P(VersionMapWireTest, TwoClassesRoundTrip)
{
    // The names are added out of key order to show that writing sorts them. Build 0x102 has two
    // different bytes, 01 and 02, so a swapped byte order would show.
    CS_ClassVersionMap map = mapOf({{L"B::Two", CS_Version(4, 0, 1, 0)}, {L"A::One", CS_Version(4, 0, 3, 0x102)}});
    // Count 2, then the entries in key order: UTF name, four big-endian shorts.
    EXPECT_EQ(written(map), bytes({0x02,
                                   0x00, 0x06, 'A', ':', ':', 'O', 'n', 'e', 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02,
                                   0x00, 0x06, 'B', ':', ':', 'T', 'w', 'o', 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
    CS_ClassVersionMap read = mapOf({{L"Stale", CS_Version(1, 1, 1, 1)}});
    read << static_cast<CS_Channel*>(trees.b.channel);
    // entriesOf() below does not ask for Stale, so only the count shows that the old entry is
    // gone.
    EXPECT_EQ(read.getCount(), 2);
    EXPECT_EQ(entriesOf(read, {L"A::One", L"B::Two"}),
              (Entries{{L"A::One", CS_Version(4, 0, 3, 0x102)}, {L"B::Two", CS_Version(4, 0, 1, 0)}}));
}

TEST_P(VersionMapWireTest, CountsAndRepeatedNames)
{
    struct Case {
        char const* what;
        std::vector<unsigned char> wire;
        int failure;  // -1: read succeeds
        // Size after the read. A failed read leaves the map empty: Stale is gone, and in the
        // cut-off case the complete entry A is not kept either.
        int count;
    } const cases[] = {
        {"count 0", bytes({0x00}), -1, 0},
        {"negative count", bytes({0x7F}), 11053, 0},
        {"a name twice keeps its last version",
         bytes({0x02, 0x00, 0x01, 'A', 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                0x00, 0x01, 'A', 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}),
         -1, 1},
        {"data ends inside the second entry",
         bytes({0x02, 0x00, 0x01, 'A', 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 'B', 0x00}), 11018, 0},
        {"malformed name", bytes({0x01, 0x00, 0x01, 0xC0}), 11224, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CS_ClassVersionMap map = mapOf({{L"Stale", CS_Version(1, 1, 1, 1)}});
        trees.b.channel->deliver(c.wire);
        EXPECT_EQ(failureCode([&] { map << static_cast<CS_Channel*>(trees.b.channel); }), c.failure);
        EXPECT_EQ(map.getCount(), c.count);
        // The cases share one channel. Bytes left over from a failed read would otherwise be taken
        // as the start of the next case.
        while (trees.b.channel->hasInput())
            trees.b.channel->read();
    }
    CS_Version last;
    // Index 2 is the repeated-name case, so the order of the table matters here. A count of 1
    // cannot tell which version stayed; the revisions 1 and then 2 can.
    trees.b.channel->deliver(cases[2].wire);
    CS_ClassVersionMap map;
    map << static_cast<CS_Channel*>(trees.b.channel);
    ASSERT_TRUE(map.lookup(L"A", last));
    EXPECT_EQ(last, CS_Version(4, 0, 2, 0));
}

TEST(ClassVersionMap, NullChannelsAndLoggersAreRefused)
{
    TwoTrees trees;
    CS_ClassVersionMap map;
    EXPECT_EQ(failureCode([&] { map >> static_cast<CS_Channel*>(nullptr); }), 3015);
    EXPECT_EQ(failureCode([&] { map << static_cast<CS_Channel*>(nullptr); }), 3015);
    EXPECT_EQ(failureCode([&] { map >> CS_RCPtr<corvane::Logger*>(); }), 3015);
}

TEST(ClassVersionMap, MergeKeepsTheLowestRevision)
{
    TwoTrees trees;
    struct Case {
        Entries mine;
        Entries theirs;
        Entries merged;
    } const cases[] = {
        {{{L"A", CS_Version(4, 0, 3, 0)}},
         {{L"A", CS_Version(4, 0, 1, 7)}, {L"B", CS_Version(4, 0, 0, 0)}},
         {{L"A", CS_Version(4, 0, 1, 0)}, {L"B", CS_Version(4, 0, 0, 0)}}},
        {{{L"A", CS_Version(4, 0, 1, 0)}}, {{L"A", CS_Version(4, 0, 3, 0)}}, {{L"A", CS_Version(4, 0, 1, 0)}}},
        // Revisions compare as signed 16-bit numbers; major, minor and build stay this map's.
        {{{L"A", CS_Version(4, 1, 0, 9)}}, {{L"A", CS_Version(5, 2, -1, 3)}}, {{L"A", CS_Version(4, 1, -1, 9)}}},
    };
    for (Case const& c : cases) {
        CS_ClassVersionMap mine = mapOf(c.mine);
        CS_ClassVersionMap theirs = mapOf(c.theirs);
        mine.mergeToLowestRevision(theirs);
        EXPECT_EQ(entriesOf(mine, {L"A", L"B"}), c.merged);
        EXPECT_EQ(mine.getCount(), static_cast<int>(c.merged.size()));
    }
}

TEST(ClassVersionMap, CopiesRemovalsAndTheLoggerForm)
{
    TwoTrees trees;
    CS_ClassVersionMap original = mapOf({{L"A", CS_Version(4, 0, 3, 0)}, {L"B", CS_Version(4, 0, 1, 2)}});
    CS_ClassVersionMap copied(original);
    EXPECT_EQ(entriesOf(copied, {L"A", L"B"}), entriesOf(original, {L"A", L"B"}));
    CS_ClassVersionMap replaced = mapOf({{L"C", CS_Version(1, 0, 0, 0)}});
    replaced.copy(original);
    // C is asked for as well, so the comparison fails if copy() keeps what the target held before.
    EXPECT_EQ(entriesOf(replaced, {L"A", L"B", L"C"}), entriesOf(original, {L"A", L"B"}));

    // The nines are a marker: a removal that finds nothing must leave the output version as it
    // was, while a successful one stores the removed version there.
    CS_Version out(9, 9, 9, 9);
    EXPECT_FALSE(copied.remove(L"Absent", out));
    EXPECT_EQ(out, CS_Version(9, 9, 9, 9));
    EXPECT_TRUE(copied.remove(L"A", out));
    EXPECT_EQ(out, CS_Version(4, 0, 3, 0));
    EXPECT_EQ(copied.getCount(), 1);
    EXPECT_FALSE(copied.add(nullptr, out));

    CS_RCPtr<RecordingLogger*> logger(new RecordingLogger);
    // A was removed from copied above but is still logged here, so the two maps do not share their
    // entries.
    original >> CS_RCPtr<corvane::Logger*>(logger);
    std::vector<std::wstring> lines;
    for (RecordingLogger::Message const& message : logger->written) {
        EXPECT_EQ(message.type, corvane::Logger::Debug);
        lines.push_back(message.text);
    }
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"ClassVersionMap:", L"    className: A, version: 4.0.3.0",
                                                L"    className: B, version: 4.0.1.2"}));
}

}  // namespace
