/*
 * Checks the window stacking list, which holds 32-bit ids with the top window first. Short
 * hand-written cases cover adding, raising, placing, reordering and removing, and compare the
 * whole list after a step, so a window that moves by mistake shows up too. The last test replays
 * long random runs from a Python script that prints each operation with the list it expects.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dc/ZManager.h"
#include "tests/support/Tools.h"

namespace {

// The two pointers select the vector's range constructor, so this copies getCount() ids starting
// at the top one.
std::vector<uint32_t> listOf(const ZManager& z) { return {z.getOrder(), z.getOrder() + z.getCount()}; }

class StackingOrder : public ::testing::Test {
protected:
    // The manager keeps a pointer to the map. The map is declared first, so it is built before the
    // manager and destroyed after it.
    StackingOrder() : windows(30) { z.init(4, &windows); }

    void manage(std::initializer_list<unsigned long> ids)
    {
        for (unsigned long id : ids)
            z.manageWindow(id);
    }

    DCWindowMap windows;
    ZManager z;
};

TEST_F(StackingOrder, NewWindowsGoToTheBottomAndRaisingBringsOneToTheTop)
{
    manage({1, 2, 3});
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{1, 2, 3}));
    // Window 1 is on top already, so raising it must change nothing.
    z.raiseWindow(1);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{1, 2, 3}));
    z.raiseWindow(3);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{3, 1, 2}));
    z.manageWindow(2);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{3, 1, 2})) << "a managed id is not listed twice";
    // Ids are compared as their low 32 bits.
    z.raiseWindow(0x100000002UL);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{2, 3, 1}));

    // Empties the list from the top down, then adds one window to show that an emptied list still
    // works.
    for (unsigned long id : {2, 3, 1})
        z.unmanageWindow(id);
    EXPECT_EQ(z.getCount(), 0u);
    z.manageWindow(7);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{7}));
}

TEST_F(StackingOrder, PlacingAWindowAfterAnother)
{
    // The window stays on the side of the other one where it began. Window 1 starts above 4: taken
    // out, the list is 2, 3, 4, and it goes back in just before 4, giving 2, 3, 1, 4. Windows 1
    // and 2, or 4 and 3, are neighbours already, so nothing moves.
    struct Case {
        unsigned long window, after;
        std::vector<uint32_t> expected;
    } const cases[] = {
        {2, 4, {1, 3, 2, 4}},  // above it: moves down to just above it
        {3, 1, {1, 3, 2, 4}},  // below it: moves up to just below it
        {1, 2, {1, 2, 3, 4}},
        {1, 4, {2, 3, 1, 4}},
        {4, 3, {1, 2, 3, 4}},
        {2, 2, {1, 2, 3, 4}},  // after itself
        {9, 1, {1, 2, 3, 4}},  // absent window
        {1, 9, {1, 2, 3, 4}},  // absent after window
    };
    for (Case const& c : cases) {
        // A new manager for each case, so each starts from 1, 2, 3, 4.
        ZManager fresh;
        fresh.init(4, &windows);
        for (unsigned long id : {1, 2, 3, 4})
            fresh.manageWindow(id);
        fresh.placeWindow(c.window, c.after);
        EXPECT_EQ(listOf(fresh), c.expected) << c.window << " after " << c.after;
    }
}

TEST_F(StackingOrder, TheHostsWholeOrder)
{
    manage({1, 2, 3});
    const unsigned long all[] = {3, 1, 2};
    z.setStackOrder(all, 3);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{3, 1, 2}));
    // Four ids for three windows: the whole call is refused, though three of the ids are known.
    const unsigned long more[] = {1, 2, 3, 4};
    z.setStackOrder(more, 4);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{3, 1, 2})) << "more ids than windows change nothing";
    // As many ids as windows, so the call is accepted. 2 goes first, 8 and the second 2 are
    // dropped, and the unnamed 3 and 1 follow in the order they had.
    const unsigned long fewer[] = {2, 8, 2};
    z.setStackOrder(fewer, 3);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{2, 3, 1})) << "named first, unknown and repeated skipped";
    // A negative count and a null array are both ignored.
    z.setStackOrder(fewer, -1);
    z.setStackOrder(nullptr, 2);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{2, 3, 1}));
    // Absent ids leave the list alone.
    z.unmanageWindow(5);
    z.raiseWindow(5);
    EXPECT_EQ(listOf(z), (std::vector<uint32_t>{2, 3, 1}));
}

// Random operations, absent ids among them, against a list model written in Python.
TEST_F(StackingOrder, MatchesThePythonListModel)
{
    for (const char* seed : {"1", "2", "3", "4"}) {
        std::vector<unsigned char> out = toolOutput({"python3", "stacking_model.py", seed, "1500"});
        std::istringstream lines(std::string(out.begin(), out.end()));
        ZManager model;
        model.init(4, &windows);
        std::string line;
        int steps = 0;
        while (std::getline(lines, line)) {
            // A line is an operation with its arguments, then ";=", then the expected list from
            // the top, for example "place 2 4;=1 3 2 4". Nothing after the separator means an
            // empty list.
            const size_t split = line.find(";=");
            ASSERT_NE(split, std::string::npos) << line;
            std::istringstream op(line.substr(0, split));
            std::istringstream expectedText(line.substr(split + 2));
            std::string name;
            op >> name;
            std::vector<unsigned long> args;
            for (unsigned long v; op >> v;)
                args.push_back(v);
            std::vector<uint32_t> expected;
            for (uint32_t v; expectedText >> v;)
                expected.push_back(v);
            // at() throws when a line has too few arguments, which fails the test instead of
            // reading past the end.
            if (name == "manage")
                model.manageWindow(args.at(0));
            else if (name == "unmanage")
                model.unmanageWindow(args.at(0));
            else if (name == "raise")
                model.raiseWindow(args.at(0));
            else if (name == "place")
                model.placeWindow(args.at(0), args.at(1));
            else if (name == "order")
                model.setStackOrder(args.data(), static_cast<int>(args.size()));
            else
                FAIL() << line;
            // Stops at the first difference, since each later step builds on this list.
            ASSERT_EQ(listOf(model), expected) << "seed " << seed << " step " << steps << ": " << line;
            ++steps;
        }
        // Fails when the script stopped early or printed nothing, which the loop alone would
        // accept.
        EXPECT_EQ(steps, 1500);
    }
}

} // namespace
