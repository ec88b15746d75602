// A change of the system's screens reaches the current event session's monitors, and no other
// session's.

#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SDL/AppHandler.h"
#include "dc/SessionData.h"
#include "tests/dc/fakes/DisplayFakes.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreensChanged, TheEventSessionTakesItsMonitorsAgain)
{
    FakeRootWindowAccess shell;
    FakeDisplayBounds displays;
    GlobalData* registry = GlobalData::getGlobalData();
    // This reference is given back by the release at the end, once both sessions have been removed
    // from the registry.
    GlobalData::addRef(registry);
    for (unsigned int id : {3u, 9u}) {
        shell.sessions[id].screen = DCRect{0, 0, 800, 600};
        shell.sessions[id].loose = true;
    }
    displays.bounds = {DCDisplayArea{0, 0, 800, 600}};
    SessionData* event = registry->getSessionData(9);
    SessionData* other = registry->getSessionData(3);
    event->init();
    other->init();
    // The second display appears after both init() calls, so a count of 2 further down can only
    // come from reading the bounds again.
    displays.bounds.push_back(DCDisplayArea{800, 0, 1024, 768});

    const SDL_Event added{SDL_DISPLAYEVENT};
    // With the global id at 0 no session is selected, so session 9 keeps the single monitor it
    // took in init().
    eventSessionId = 0;
    AppHandler::screensChanged(added);
    EXPECT_EQ(event->getMonitorCount(), 1u) << "no event session";
    eventSessionId = 9;
    AppHandler::screensChanged(added);
    EXPECT_EQ(event->getMonitorCount(), 2u);
    EXPECT_EQ(event->getMonitorBounds()[1].left, 800);
    EXPECT_EQ(other->getMonitorCount(), 1u);
    eventSessionId = 5;
    AppHandler::screensChanged(added); // a session without state
    // The id is a global, so it goes back to 0 for tests that run later in the same process.
    eventSessionId = 0;

    registry->removeSessionData(3);
    registry->removeSessionData(9);
    GlobalData::release(registry);
}

} // namespace
