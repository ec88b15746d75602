/*
 * Passes a screen change on to the current event session's state, which then updates its monitors.
 */
#include "dc/SDL/AppHandler.h"

#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"

void AppHandler::screensChanged(SDL_Event const&)
{
    GlobalData* registry = GlobalData::findGlobalData();
    // Id 0 means no event session.
    if (eventSessionId == 0 || registry == nullptr)
        return;
    if (SessionData* state = registry->findSessionData(eventSessionId))
        state->updateMonitors();
}
