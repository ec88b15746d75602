/*
 * Reserves the program's SDL event types and dispatches session-component events by their code.
 * Registration comes first: it fills in the type ids and records the main thread, and until then
 * no event is serviced. Message boxes, reconnect boxes and main-thread calls have their own paths;
 * other codes go to handlers installed in a table of atomics.
 */
#include "jutl/SDL/UserEvents.h"

#include "jutl/SDL/MainThreadCall.h"
#include "jutl/SDL/MessageBoxRequests.h"
#include "jutl/SDL/TiedMessageBox.h"

#include <atomic>
#include <pthread.h>

int ChannelProcessorEventId = -1;
int SessionComponentEventId = -1;
int DisplayComponentEventId = -1;
int ApplicationComponentEventId = -1;

namespace {

std::atomic<bool> g_registered{false};
pthread_t g_mainThread;
// Handlers of the codes up to SessionEventReconnectBox, installed by their modules.
constexpr Sint32 HandledCodes = SessionEventReconnectBox + 1;
std::atomic<VL_SessionEventHandler> g_handlers[HandledCodes] = {};

// The lock is held while the box is shown, so the requester cannot see done before the answer is
// stored. After the unlock the request must not be touched, as its owner may discard it.
void answerMessageBox(VL_MessageBoxRequest& request, const VL_MessageBoxShower& show)
{
    SDL_LockMutex(request.lock);
    if (show)
        show(request.box, request.buttonId);
    else
        VL_ShowTiedMessageBox(request.box, request.buttonId);
    request.done = true;
    SDL_CondSignal(request.condition);
    SDL_UnlockMutex(request.lock);
}

// The request is freed even when no handler is installed, so a false result does not give it back
// to the caller.
bool serviceReconnectBox(VL_ReconnectBoxRequest* request)
{
    VL_SessionEventHandler handler = g_handlers[SessionEventReconnectBox].load();
    if (handler != nullptr)
        handler(request);
    SDL_free(request->text);
    delete request;
    return handler != nullptr;
}

} // namespace

// The thread that registers first becomes the main thread; later calls change nothing.
bool VL_RegisterUserEventTypes()
{
    if (g_registered)
        return true;
    const Uint32 first = SDL_RegisterEvents(4);
    if (first == static_cast<Uint32>(-1))
        return false;
    // SDL returns the first of four consecutive numbers: 0x8000 would give the ids 0x8000 to
    // 0x8003.
    ChannelProcessorEventId = static_cast<int>(first);
    SessionComponentEventId = static_cast<int>(first + 1);
    DisplayComponentEventId = static_cast<int>(first + 2);
    ApplicationComponentEventId = static_cast<int>(first + 3);
    g_mainThread = pthread_self();
    // Set last, so a thread that sees it true also sees the ids and the main thread.
    g_registered = true;
    return true;
}

bool VL_UserEventTypesRegistered()
{
    return g_registered;
}

bool VL_IsMainThread()
{
    return g_registered && pthread_equal(g_mainThread, pthread_self());
}

// Returns the handler replaced, for a caller that wants to restore it; null can mean none was
// installed or the code is out of range. A null handler uninstalls.
VL_SessionEventHandler VL_SetSessionEventHandler(Sint32 code, VL_SessionEventHandler handler)
{
    if (code < 0 || code >= HandledCodes)
        return nullptr;
    return g_handlers[code].exchange(handler);
}

bool VL_ServiceSessionComponentEvent(const SDL_Event& event, const VL_MessageBoxShower& show)
{
    // Null data is refused here, since the cases below dereference it.
    if (!g_registered || event.type != static_cast<Uint32>(SessionComponentEventId) || event.user.data1 == nullptr)
        return false;
    switch (event.user.code) {
    case SessionEventMessageBox:
        answerMessageBox(*static_cast<VL_MessageBoxRequest*>(event.user.data1), show);
        return true;
    case SessionEventReconnectBox:
        return serviceReconnectBox(static_cast<VL_ReconnectBoxRequest*>(event.user.data1));
    case SessionEventMainThreadCall:
        VL_ServiceMainThreadCall(event);
        return true;
    default:
        break;
    }
    const Sint32 code = event.user.code;
    // The code indexes the table, so negative and too large values must stop here.
    if (code < 0 || code >= HandledCodes)
        return false;
    VL_SessionEventHandler handler = g_handlers[code].load();
    if (handler == nullptr)
        return false;
    handler(event.user.data1);
    return true;
}
