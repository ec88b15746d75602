/*
 * Drives a cursor manager with cursors that only log, and checks which one is current, when set()
 * is called and when a cursor is destroyed. A LoggingCursor is named after the last argument of
 * createCursor, so the id 5 and the logged name "2" can mean the same cursor. The cursors share
 * one static log that taken() empties, so an expectation covers just the events since the previous
 * call. The last test works on the per-session instances instead of the fixture's manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dc/DCCursorFactory.h"
#include "dc/DCCursorManager.h"
#include "dc/RIP/CursorRIP.h"
#include "tests/support/SituationRecorder.h"

namespace {

// A cursor that logs what happens to it as "<kind>:<event>".
class LoggingCursor : public DCCursor {
public:
    explicit LoggingCursor(unsigned int session) : DCCursor(session) {}
    // The comma operator logs first and then yields true, because push_back returns nothing.
    bool destroy() override { return log.push_back(name() + ":destroy"), true; }
    // The kind becomes the cursor's name in the log. Kind 99 reports failure, which lets a test
    // play a cursor that cannot be made.
    bool initialize(AbstractgfxSurface*, AbstractgfxSurface*, short, short, DCStandardCursorId kind) override
    {
        m_kind = kind;
        return kind != 99;
    }
    bool set() override { return log.push_back(name() + ":set"), true; }
    std::string name() const { return std::to_string(m_kind); }

    // Shared by the cursors, so the order of events between two of them is kept and entries
    // outlive the cursor that wrote them.
    static std::vector<std::string> log;

private:
    int m_kind = 0;
};
std::vector<std::string> LoggingCursor::log;

class CursorManager : public ::testing::Test {
protected:
    // The log is cleared in the body, after the manager was built, so nothing logged during its
    // construction reaches a test. Session 3 is the number that the lookup messages below contain.
    CursorManager() : manager(3, new CursorFactory<LoggingCursor>()) { LoggingCursor::log.clear(); }

    // Swapping with an empty vector returns the events so far and leaves the log empty for the
    // next step.
    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        out.swap(LoggingCursor::log);
        return out;
    }
    std::string current() const
    {
        // The static cast holds because the factory given to this manager makes LoggingCursor
        // objects.
        auto* cursor = static_cast<LoggingCursor*>(manager.getCurrentCursor());
        return cursor != nullptr ? cursor->name() : "none";
    }

    DCCursorManager manager;
};

TEST_F(CursorManager, ShowCountingLikeTheHosts)
{
    // The first relative call sets the count outright.
    EXPECT_FALSE(manager.showCursor(true, false)) << "no current cursor to show yet";
    EXPECT_EQ(manager.getShowCount(), 0);
    ASSERT_TRUE(manager.createCursor(5, nullptr, nullptr, 1, 1, 2));
    ASSERT_TRUE(manager.setCursor(5));
    EXPECT_EQ(taken(), (std::vector<std::string>{"2:set"}));

    // Hide, hide, show: still hidden; a second show brings it back.
    manager.showCursor(false, false);
    manager.showCursor(false, false);
    manager.showCursor(true, false);
    // The count went from 0 to -1, -2 and back to -1. A count below 0 means hidden, so only the
    // step from 0 to -1 set the invisible cursor 15.
    EXPECT_EQ(manager.getShowCount(), -1);
    EXPECT_EQ(taken(), (std::vector<std::string>{"15:set"}));
    // While hidden, setCursor only changes the current cursor.
    ASSERT_TRUE(manager.createCursor(6, nullptr, nullptr, 0, 0, 4));
    manager.setCursor(6);
    EXPECT_EQ(current(), "4");
    EXPECT_TRUE(taken().empty());
    // This brings the count from -1 to 0, and the cursor chosen while hidden is set now.
    manager.showCursor(true, false);
    EXPECT_EQ(taken(), (std::vector<std::string>{"4:set"}));

    // Absolute calls state the visibility outright.
    manager.showCursor(false, true);
    manager.showCursor(true, true);
    EXPECT_EQ(manager.getShowCount(), 0);
    EXPECT_EQ(taken(), (std::vector<std::string>{"15:set", "4:set"}));
    // After a reset the next relative call sets the count outright again.
    manager.showCursor(false, false);
    manager.showCursor(false, false);
    manager.reset();
    manager.showCursor(true, false);
    // Without the reset the two hides would have left -2 and this show -1, so 0 proves that the
    // count was set and not added to.
    EXPECT_EQ(manager.getShowCount(), 0);
}

TEST_F(CursorManager, SelectingDestroyingAndReplacing)
{
    // Made visible first, so that the setCursor calls below reach set() at once and appear in the
    // log.
    manager.showCursor(true, true);
    ASSERT_TRUE(manager.setCursor(0UL));
    EXPECT_EQ(current(), "15") << "id 0 is the invisible cursor";
    EXPECT_FALSE(manager.createCursor(0, nullptr, nullptr, 0, 0, 2));
    EXPECT_FALSE(manager.createCursor(8, nullptr, nullptr, 0, 0, 99)) << "a cursor that cannot be made";
    EXPECT_FALSE(manager.isCurrentCursor(8));

    ASSERT_TRUE(manager.createCursor(7, nullptr, nullptr, 0, 0, 3));
    manager.setCursor(7);
    taken();
    // Destroying the current cursor switches to the default arrow.
    EXPECT_TRUE(manager.destroyCursor(7));
    EXPECT_EQ(current(), "1");
    // The arrow is set before the old cursor is destroyed, so a destroyed cursor is at no point
    // the one in use.
    EXPECT_EQ(taken(), (std::vector<std::string>{"1:set", "3:destroy"}));
    EXPECT_FALSE(manager.destroyCursor(7));

    // A replaced cursor that is not current goes at once.
    ASSERT_TRUE(manager.createCursor(9, nullptr, nullptr, 0, 0, 6));
    ASSERT_TRUE(manager.createCursor(9, nullptr, nullptr, 0, 0, 8));
    EXPECT_EQ(taken(), (std::vector<std::string>{"6:destroy"}));
    // True although 9 has not been selected since it was created: the log shows no set, and the
    // arrow is still current.
    EXPECT_TRUE(manager.isCurrentCursor(9));
    // A replaced current cursor stays current until another one is.
    manager.setCursor(9);
    // From here the id 9 stands for the new cursor 11, while cursor 8 lives on as the current one.
    // Only the next setCursor(9) exchanges them, setting 11 before it destroys 8.
    ASSERT_TRUE(manager.createCursor(9, nullptr, nullptr, 0, 0, 11));
    EXPECT_EQ(current(), "8");
    EXPECT_EQ(taken(), (std::vector<std::string>{"8:set"}));
    manager.setCursor(9);
    EXPECT_EQ(current(), "11");
    EXPECT_EQ(taken(), (std::vector<std::string>{"11:set", "8:destroy"}));

    // An unknown id falls back to the default cursor.
    manager.setCursor(1234);
    EXPECT_EQ(current(), "1");
    taken();
    manager.release();
    EXPECT_EQ(current(), "none");
    auto log = taken();
    // Sorted so that the test does not depend on the order in which release() destroys cursors.
    // The colon sorts after the digits, which puts "1:destroy" behind "11:destroy" and
    // "15:destroy".
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"11:destroy", "15:destroy", "1:destroy"}));
}

TEST_F(CursorManager, LookupsOfAbsentIdsAreRecorded)
{
    ASSERT_TRUE(CS_ProgramMonitor::init(0xFFFF, -1));
    SituationRecorder::Installed recorder;
    EXPECT_EQ(manager.lookupCursor(42), nullptr);
    // This question also looks the id up, so an unknown id leaves a text here too. The lookup of 0
    // below succeeds and adds none, which keeps the total at 2.
    EXPECT_FALSE(manager.isCurrentCursor(43));
    EXPECT_NE(manager.lookupCursor(0), nullptr);
    EXPECT_TRUE(recorder->hasText(L"Failed to lookup cursor 42 in session 3"));
    EXPECT_TRUE(recorder->hasText(L"Failed to lookup cursor 43 in session 3"));
    EXPECT_EQ(recorder->texts().size(), 2u);
    // The client neither confines nor moves the pointer.
    DCRect clip{1, 2, 3, 4};
    EXPECT_FALSE(manager.setClipCursor(&clip));
    EXPECT_FALSE(manager.getClipCursor(&clip));
    EXPECT_FALSE(manager.setCursorPos(5, 5));
}

TEST(CursorManagers, OnePerSessionWithTheSoftwareCursorsWhenHeadless)
{
    ASSERT_TRUE(DCCursorManager::initialize());
    DCCursorManager* manager = DCCursorManager::getInstance(21);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(DCCursorManager::getInstance(21), manager);
    EXPECT_NE(DCCursorManager::getInstance(22), manager);
    ASSERT_TRUE(manager->createCursor(1, nullptr, nullptr, 0, 0, 14));
    ASSERT_TRUE(manager->setCursor(1));
    EXPECT_NE(dynamic_cast<CursorRIP*>(manager->getCurrentCursor()), nullptr);
    EXPECT_TRUE(DCCursorManager::releaseInstance(21));
    // The first release removed the instance, so a second one finds nothing and says so.
    EXPECT_FALSE(DCCursorManager::releaseInstance(21));
    EXPECT_TRUE(DCCursorManager::shutdown());
    // Session 22 still had its manager when shutdown() ran. The false here shows that shutdown let
    // go of it.
    EXPECT_FALSE(DCCursorManager::releaseInstance(22));
}

} // namespace
