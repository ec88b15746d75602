/*
 * Checks the state kept for each session and the reference-counted registry that owns it. A test
 * describes a session in the fake shell and displays, asks the registry for the state under that
 * id, drives it and reads back rectangles, sizes and reports. The fixture holds one registry
 * reference for the length of a test. Because the registry is reached through static functions,
 * tests use their own session ids and mostly remove the state at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dc/DCColorHistory.h"
#include "dc/GlobalData.h"
#include "dc/IMonitorChangeListener.h"
#include "dc/PluginUpdateSize.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"

namespace {

// Gives left, top, right, bottom as a vector, which the test macros can compare and print.
std::vector<long> edges(const DCRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Index 0 is the newest colour and 7 the oldest. Entries not yet pushed read as 0, and get still
// returns true for them.
TEST(ColorHistory, EightNewestByIndexAcrossTheWrap)
{
    DCColorHistory history;
    unsigned int color = 99;
    EXPECT_TRUE(history.get(7, &color));
    EXPECT_EQ(color, 0u);
    for (unsigned int c = 1; c <= 8; ++c)
        history.push(c);
    history.get(0, &color);
    EXPECT_EQ(color, 8u);
    history.get(7, &color);
    EXPECT_EQ(color, 1u);
    // The ninth push drops colour 1, so the oldest one left is 2.
    history.push(9);
    history.get(7, &color);
    EXPECT_EQ(color, 2u);
    // 56 pushes bring the cursor to entry 0; the 57th moves the seven newest up.
    for (unsigned int c = 10; c <= 70; ++c)
        history.push(c);
    // The last push was 70, so indexes 0 to 7 must give 70 down to 63.
    for (unsigned int i = 0; i < 8; ++i) {
        history.get(i, &color);
        EXPECT_EQ(color, 70 - i) << i;
    }
    // 8 is the first index past the end. A refused get leaves the caller's value alone, so the 5
    // must survive both calls.
    color = 5;
    EXPECT_FALSE(history.get(8, &color));
    EXPECT_FALSE(history.get(0xFFFFFFFF, &color));
    EXPECT_EQ(color, 5u);
}

// A plain TEST without the fixture, so no fake shell exists here. The rectangle calls then leave
// their argument as it was, and the yes/no questions fall back to fixed answers.
TEST(RootWin, WithoutTheShellEverySessionGetsTheNoSessionAnswers)
{
    DCRect rect{1, 2, 3, 4};
    GetRootWinScreenRect(&rect, 7);
    GetRootWindowRect(&rect, 7);
    EXPECT_EQ(edges(rect), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(GetRootWindow(7), nullptr);
    EXPECT_FALSE(IsLooseWindows(7));
    EXPECT_FALSE(IsPlugin(7));
    EXPECT_TRUE(bUseMultiMonitors(7));
    EXPECT_TRUE(IsBackingStore(7));
    EXPECT_TRUE(IsMouseCompression(7));
    EXPECT_TRUE(IsScaleOnResize(7));
}

// Listener that keeps a copy of each report, so a test can check both how many came and what they
// held.
class Monitors : public IMonitorChangeListener {
public:
    bool onMonitorChange(unsigned int count, DCRect* bounds, DCRect* workAreas, unsigned int* bpp,
                         unsigned long last) override
    {
        // The arrays arrive as bare pointers with a count. Copying the values means a report does
        // not depend on them after the call returns.
        Report r;
        for (unsigned int i = 0; i < count; ++i) {
            r.bounds.push_back(edges(bounds[i]));
            r.workAreas.push_back(edges(workAreas[i]));
            r.bpp.push_back(bpp[i]);
        }
        r.last = last;
        reports.push_back(r);
        return true;
    }
    struct Report {
        std::vector<std::vector<long>> bounds, workAreas;
        std::vector<unsigned int> bpp;
        unsigned long last;
    };
    std::vector<Report> reports;
};

// The fakes are members, so they are built before the constructor body fetches the registry and
// destroyed only after the destructor body has released it.
class SessionStateTest : public ::testing::Test {
protected:
    SessionStateTest()
    {
        registry = GlobalData::getGlobalData();
        GlobalData::addRef(registry);
    }
    ~SessionStateTest() override
    {
        // A test may already have released the registry for good. The pointer is then stale, so it
        // is only compared with the current one and not used.
        if (GlobalData::findGlobalData() == registry)
            GlobalData::release(registry);
    }

    FakeRootWindowAccess shell;
    FakeDisplayBounds displays;
    GlobalData* registry;
};

TEST_F(SessionStateTest, OneStatePerSessionUntilItsLastReferenceGoes)
{
    // checkSessionData only looks, while getSessionData creates the state on first use and returns
    // the same pointer from then on.
    EXPECT_FALSE(registry->checkSessionData(5));
    SessionData* state = registry->getSessionData(5);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(registry->getSessionData(5), state);
    EXPECT_TRUE(registry->checkSessionData(5));

    state->setGraphics(new FakeObjectModel());
    state->pushForegroundColor(0x123456);
    state->getPointContext()->push({3, 4});
    // Creating the state counts no reference: after two addRef calls the first removeRef leaves it
    // in place and the second deletes it.
    state->addRef();
    state->addRef();
    // The counter is static and shared by the tests, so only its growth is compared.
    const int models = FakeObjectModel::destroyed;
    state->removeRef();
    EXPECT_TRUE(registry->checkSessionData(5));
    state->removeRef();
    EXPECT_FALSE(registry->checkSessionData(5));
    EXPECT_EQ(FakeObjectModel::destroyed, models + 1);

    // The old pointer is dead by now. The same id gives a state with no colours, points or
    // graphics left from before.
    SessionData* fresh = registry->getSessionData(5);
    unsigned int color = 1;
    fresh->getForegroundHistory().get(0, &color);
    EXPECT_EQ(color, 0u);
    EXPECT_EQ(fresh->getPointContext()->recent(0).x, 0);
    EXPECT_EQ(fresh->getGraphics(), nullptr);
    // Removal by id works without any counted reference; the second call finds nothing and says
    // so.
    EXPECT_TRUE(registry->removeSessionData(5));
    EXPECT_FALSE(registry->removeSessionData(5));
}

TEST_F(SessionStateTest, LastReleaseOfTheRegistryDeletesEverySessionsState)
{
    registry->getSessionData(1)->setGraphics(new FakeObjectModel());
    registry->getSessionData(2)->setGraphics(new FakeObjectModel());
    const int models = FakeObjectModel::destroyed;
    // Makes two references with the fixture's own. The first release keeps the registry, the
    // second deletes it with both session states and their models.
    GlobalData::addRef(registry);
    EXPECT_TRUE(GlobalData::release(registry));
    EXPECT_EQ(GlobalData::findGlobalData(), registry);
    EXPECT_TRUE(GlobalData::release(registry));
    EXPECT_EQ(GlobalData::findGlobalData(), nullptr);
    EXPECT_EQ(FakeObjectModel::destroyed, models + 2);
    // A null registry cannot be referenced, but releasing one counts as success.
    EXPECT_FALSE(GlobalData::addRef(nullptr));
    EXPECT_TRUE(GlobalData::release(nullptr));
}

TEST_F(SessionStateTest, InvalidBoxShowsOnlyWhatHasArea)
{
    // The edges are inclusive for the backing store: 1440 - 0 + 1 = 1441 wide and 900 - 0 + 1 =
    // 901 high.
    shell.sessions[3].screen = DCRect{0, 0, 1440, 900};
    SessionData* state = registry->getSessionData(3);
    state->setBackingStore(new FakeBackingStore());
    state->createBackingStore(3);
    auto* store = static_cast<FakeBackingStore*>(state->getBackingStore());
    ASSERT_EQ(store->creates.size(), 1u);
    EXPECT_EQ(store->creates[0].width, 1441u);
    EXPECT_EQ(store->creates[0].height, 901u);
    EXPECT_TRUE(store->creates[0].allocate);
    state->ProcessInvalidRect();
    EXPECT_EQ(store->refreshes, 1) << "a new backing store is shown whole";

    // Left equals right, so the rectangle has no area and causes no refresh. Afterwards the box is
    // empty again: left and top high, right and bottom 0, ready to be narrowed by minimum and
    // maximum.
    DCRect thin{10, 10, 10, 50};
    state->AddInvalidRect(&thin);
    state->ProcessInvalidRect();
    EXPECT_EQ(store->refreshes, 1);
    EXPECT_EQ(edges(state->getInvalidBox()), (std::vector<long>{32000, 32000, 0, 0}));

    DCRect a{-5, 20, 30, 40};
    DCRect b{10, 10, 60, 25};
    state->AddInvalidRect(&a);
    state->AddInvalidRect(&b);
    // The box is the union of both: left min(-5, 10), top min(20, 10), right max(30, 60), bottom
    // max(40, 25).
    EXPECT_EQ(edges(state->getInvalidBox()), (std::vector<long>{-5, 10, 60, 40}));
    state->ProcessInvalidRect();
    EXPECT_EQ(store->refreshes, 2);
    registry->removeSessionData(3);
}

TEST_F(SessionStateTest, BackingStoreWithoutTheOptionKeepsNoPixels)
{
    shell.sessions[4].screen = DCRect{100, 50, 900, 650};
    shell.sessions[4].backingStore = false;
    SessionData* state = registry->getSessionData(4);
    state->setBackingStore(new FakeBackingStore());
    state->createBackingStore(4);
    auto* store = static_cast<FakeBackingStore*>(state->getBackingStore());
    // The store is still created, so that its size is known, but is told not to allocate.
    EXPECT_FALSE(store->creates.back().allocate);
    // The origin is the rectangle's left and top. Width is 900 - 100 = 800 and height 650 - 50 =
    // 600, without the extra 1 a backing store gets.
    EXPECT_EQ(state->GetVirtualDesktopOrgX(), 100);
    EXPECT_EQ(state->GetVirtualDesktopOrgY(), 50);
    EXPECT_EQ(state->getWidth(), 800);
    EXPECT_EQ(state->getHeight(), 600);
    registry->removeSessionData(4);
}

TEST_F(SessionStateTest, ScaleFitsTheSessionIntoItsRectangleCentred)
{
    shell.sessions[6].screen = DCRect{0, 0, 999, 999};
    SessionData* state = registry->getSessionData(6);
    state->setBackingStore(new FakeBackingStore());
    state->createBackingStore(6);  // a 1000 x 1000 rectangle
    // Placement is x, y, width, height. For 1000 x 500 the width fills the rectangle, and the 500
    // rows left over are halved, which gives y 250.
    struct Case {
        unsigned int w, h;
        std::vector<unsigned int> placement;
    } const cases[] = {
        {1000, 500, {0, 250, 1000, 500}},
        {500, 1000, {250, 0, 500, 1000}},
        {1000, 1000, {0, 0, 1000, 1000}},
        {0, 500, {0, 0, 1000, 1000}},  // no store has this size: refused, the last size stays
    };
    // The cases share one state and their order matters: the refused size must leave the 1000 x
    // 1000 of the case before it.
    for (Case const& c : cases) {
        state->setIsScale(true, c.w, c.h);
        state->CalcScale();
        const unsigned int* p = state->getScaledPlacement();
        EXPECT_EQ((std::vector<unsigned int>(p, p + 4)), c.placement) << c.w << "x" << c.h;
    }

    state->setIsScale(true, 2000, 1000);
    state->CalcScale();  // 1000 x 500 at y 250: half scale
    DCRect rect{100, 100, 300, 200};
    // Each edge is halved and then moved by the placement: top 100 becomes 250 + 50 = 300 and
    // bottom 200 becomes 250 + 100 = 350, while x has no offset.
    state->ScaleRectToClient(&rect);
    EXPECT_EQ(edges(rect), (std::vector<long>{50, 300, 150, 350}));
    // The y is chosen to overflow: 250 + 35000 = 35250 does not fit in 16 bits and comes back as
    // -30286.
    DCPoint point{1000, 70000};
    state->ScalePointToClient(&point);
    EXPECT_EQ(point.x, 500);
    EXPECT_EQ(point.y, static_cast<short>(250 + 35000));

    // With scaling off the size passed along has no effect, and coordinates go through unchanged.
    state->setIsScale(false, 2000, 1000);
    rect = DCRect{100, 100, 300, 200};
    state->ScaleRectToClient(&rect);
    EXPECT_EQ(edges(rect), (std::vector<long>{100, 100, 300, 200}));
    registry->removeSessionData(6);
}

TEST_F(SessionStateTest, LooseWindowMonitorsAndTheirChanges)
{
    shell.sessions[8].loose = true;
    shell.sessions[8].screen = DCRect{0, 0, 2880, 900};
    // Display areas are x, y, width, height, while the state keeps edges: x 1440 and width 1440
    // give a right edge of 2880.
    displays.bounds = {DCDisplayArea{0, 0, 1440, 900}, DCDisplayArea{1440, 0, 1440, 900}};
    displays.usable = {DCDisplayArea{0, 25, 1400, 800}, DCDisplayArea{1440, 0, 1440, 900}};
    SessionData* state = registry->getSessionData(8);
    state->setBackingStore(new FakeBackingStore());
    Monitors listener;
    state->setMonitorListener(&listener);
    state->createBackingStore(8);

    // The stored first work area ends at the display's right edge.
    ASSERT_EQ(state->getMonitorCount(), 2u);
    EXPECT_EQ(edges(state->getMonitorBounds()[1]), (std::vector<long>{1440, 0, 2880, 900}));
    // The usable y counts from the bottom of the display. Top is 900 - 25 - 800 = 75 and bottom is
    // 900 - 25 = 875.
    EXPECT_EQ(edges(state->getWorkAreas()[0]), (std::vector<long>{0, 75, 1440, 875}));
    EXPECT_EQ(edges(state->getWorkAreas()[1]), (std::vector<long>{1440, 0, 2880, 900}));

    // Only a work area changed: no report, stored work areas kept.
    displays.usable[0] = DCDisplayArea{0, 0, 1440, 900};
    // Only the display bounds are compared to find a change, so the new usable area goes
    // unnoticed.
    state->updateMonitors();
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_EQ(edges(state->getWorkAreas()[0]), (std::vector<long>{0, 75, 1440, 875}));

    // A display went: the window rectangle is recomputed, the store resized, the host told,
    // and the report's first work area ends at the usable width.
    displays.bounds.pop_back();
    displays.usable = {DCDisplayArea{0, 25, 1400, 800}};
    shell.sessions[8].screen = DCRect{0, 0, 1440, 900};
    // Fetched before the update and read after it: the same store object is created again at the
    // new size.
    auto* store = static_cast<FakeBackingStore*>(state->getBackingStore());
    state->updateMonitors();
    EXPECT_EQ(shell.sessions[8].resets, 1);
    EXPECT_EQ(store->creates.back().width, 1441u);
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].bounds, (std::vector<std::vector<long>>{{0, 0, 1440, 900}}));
    EXPECT_EQ(listener.reports[0].workAreas, (std::vector<std::vector<long>>{{0, 75, 1400, 875}}));
    EXPECT_EQ(listener.reports[0].bpp, (std::vector<unsigned int>{32}));
    EXPECT_EQ(state->getMonitorCount(), 1u);

    // Outside loose-window mode nothing is looked at.
    shell.sessions[8].loose = false;
    // An empty list differs from the one stored monitor, so a second report would come if the
    // displays were still compared.
    displays.bounds.clear();
    state->updateMonitors();
    EXPECT_EQ(listener.reports.size(), 1u);
    registry->removeSessionData(8);
}

TEST_F(SessionStateTest, APluginFrameOfANewSizeBecomesTheOneMonitor)
{
    shell.sessions[12].screen = DCRect{0, 0, 799, 599};
    SessionData* state = registry->getSessionData(12);
    state->setBackingStore(new FakeBackingStore());
    auto* store = static_cast<FakeBackingStore*>(state->getBackingStore());
    // No listener is set yet, and that alone stops the update although the size is new.
    pluginUpdateSize(12, 5, 6, 1024, 768);
    EXPECT_TRUE(shell.rootWindowRects.empty()) << "no display component: nothing";

    Monitors listener;
    state->setMonitorListener(&listener);
    // Width is compared as right minus left, so 799 x 599 matches the rectangle set above.
    pluginUpdateSize(12, 5, 6, 799, 599);
    EXPECT_TRUE(shell.rootWindowRects.empty()) << "the size it has";
    pluginUpdateSize(13, 5, 6, 1024, 768);
    EXPECT_TRUE(shell.rootWindowRects.empty()) << "no state for the session";

    pluginUpdateSize(12, 5, 6, 1024, 768);
    ASSERT_EQ(shell.rootWindowRects.size(), 1u);
    EXPECT_EQ(shell.rootWindowRects[0].x, 5);
    EXPECT_EQ(shell.rootWindowRects[0].width, 1024u);
    EXPECT_EQ(store->creates.size(), 1u);
    ASSERT_EQ(listener.reports.size(), 1u);
    // The monitor is taken from the session's rectangle and not from the 1024 x 768 frame. The
    // fake still has 0, 0, 799, 599 there, and the inclusive edges give 800 x 600.
    EXPECT_EQ(listener.reports[0].bounds, (std::vector<std::vector<long>>{{0, 0, 800, 600}}));
    EXPECT_EQ(listener.reports[0].workAreas, listener.reports[0].bounds);
    EXPECT_EQ(listener.reports[0].bpp, (std::vector<unsigned int>{32}));

    state->setIsScale(true, 640, 480);
    shell.sessions[12].loose = false;
    // The size differs from both earlier ones, so it is the scaling that holds the update back.
    pluginUpdateSize(12, 5, 6, 1280, 720);
    EXPECT_EQ(shell.rootWindowRects.size(), 1u) << "a scaled session keeps its size";
    registry->removeSessionData(12);
}

TEST_F(SessionStateTest, SingleMonitorSessionWithoutAUsableArea)
{
    shell.sessions[9].loose = true;
    shell.sessions[9].multiMonitors = false;
    displays.bounds = {DCDisplayArea{0, 0, 800, 600}, DCDisplayArea{800, 0, 800, 600}};
    // When the usable area cannot be read, the display's own bounds serve as its work area. With
    // multiple monitors off, only the first of the two displays counts.
    displays.usableFails = true;
    SessionData* state = registry->getSessionData(9);
    ASSERT_EQ(state->getMonitorCount(), 1u);
    EXPECT_EQ(edges(state->getWorkAreas()[0]), (std::vector<long>{0, 0, 800, 600}));
    registry->removeSessionData(9);
}

} // namespace
