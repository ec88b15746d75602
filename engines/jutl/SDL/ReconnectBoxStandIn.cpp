/*
 * Keeps one reconnect request under a lock: a show fills it, further shows change nothing until a
 * hide clears it, and readers get a copy.
 */
#include "jutl/SDL/ReconnectBoxStandIn.h"

#include "jutl/SDL/UserEvents.h"

#include <mutex>

namespace {

std::mutex g_lock;
ReconnectBoxState g_state;

} // namespace

void nativeReconnectMessageBox(bool show, char* text, void* counter, int maximum)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (show) {
        if (g_state.open)
            return;
        g_state.open = true;
        // The text is copied, but the counter stays the caller's and is only pointed to.
        g_state.text = text != nullptr ? text : "";
        g_state.counter = static_cast<int*>(counter);
        g_state.maximum = maximum;
    } else if (g_state.open) {
        g_state = ReconnectBoxState();
    }
}

ReconnectBoxState VL_ReconnectBoxStandInState()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state;
}
