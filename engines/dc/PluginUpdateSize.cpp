/*
 * Passes a plug-in frame's new size on in a fixed order: root window first, then the session's
 * screen resolution, then the host. Sessions are looked up without being created, so an unknown id
 * changes nothing.
 */
#include "dc/PluginUpdateSize.h"

#include "dc/GlobalData.h"
#include "dc/IMonitorChangeListener.h"
#include "dc/RootWin.h"
#include "dc/SessionData.h"

void pluginUpdateSize(unsigned int sessionId, int x, int y, unsigned int width, unsigned int height)
{
    if (IsLooseWindows(sessionId))
        return;
    GlobalData* registry = GlobalData::findGlobalData();
    SessionData* state = registry != nullptr ? registry->findSessionData(sessionId) : nullptr;
    if (state == nullptr || state->bIsScale())
        return;
    DCRect screen;
    GetRootWinScreenRect(&screen, sessionId);
    // Only the size counts: a move with the same width and height ends here.
    if (screen.right == static_cast<long>(width) && screen.bottom == static_cast<long>(height))
        return;
    IMonitorChangeListener* component = state->getMonitorListener();
    if (component == nullptr)
        return;
    SetRootWindowRect(sessionId, x, y, width, height);
    DCRect monitor;
    state->updateScreenResolution(&monitor);
    DCRect workArea = monitor;
    unsigned int bitsPerPixel = 32;
    component->onMonitorChange(1, &monitor, &workArea, &bitsPerPixel, 0);
}
