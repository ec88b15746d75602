#pragma once
// The program's four SDL user event types, through which other threads reach the main thread,
// and the main loop's servicing of the session-component requests: this library serves the ones
// it posts (code 3: reconnect box, code 4: message box, code 5: main-thread calls); codes 0 to 2
// (0: base window, 1: connection dialog, 2: security alert) are served by handlers that their
// modules install at start-up.

#include <SDL2/SDL.h>

#include <functional>

extern int ChannelProcessorEventId;
extern int SessionComponentEventId;
extern int DisplayComponentEventId;
extern int ApplicationComponentEventId;

// Session-component event codes (5, the main-thread calls, in MainThreadCall.h).
constexpr Sint32 SessionEventBaseWindow = 0;
constexpr Sint32 SessionEventConnectionDialog = 1;
constexpr Sint32 SessionEventSecurityAlert = 2;
constexpr Sint32 SessionEventReconnectBox = 3;
constexpr Sint32 SessionEventMessageBox = 4;

// A module's handler of one session-component code: runs on the main thread with the event's
// first data pointer (never null). Code 3's handler gets the VL_ReconnectBoxRequest
// (MessageBoxRequests.h), which this library frees after the handler.
using VL_SessionEventHandler = void (*)(void* data);
// Installs the handler of code 0, 1, 2 or 3 (null removes it) and returns the one it replaced;
// code 4 is this library's own and other codes have no handler: those calls change nothing and
// return null. The main loop and the tests' loops serve the codes through the same table.
VL_SessionEventHandler VL_SetSessionEventHandler(Sint32 code, VL_SessionEventHandler handler);

// Reserves four consecutive user event types (channel processor first) on the first call and
// records the calling thread as the main thread; later calls do nothing. Call on the main thread
// before other threads start. False when SDL had no types left.
bool VL_RegisterUserEventTypes();
bool VL_UserEventTypesRegistered();
// True on the thread that registered the event types.
bool VL_IsMainThread();

// Shows a box and stores the chosen button's id (SDL_ShowMessageBox's contract).
using VL_MessageBoxShower = std::function<int(const SDL_MessageBoxData*, int*)>;

// Services a session-component event on the main thread and returns true; false for any other
// event and for a code without a handler. Code 5 runs the call it carries (MainThreadCall.h);
// code 4 shows the box with show (VL_ShowTiedMessageBox unless given) and answers the waiting
// requester; codes 0 to 3 go to their installed handlers. A reconnect-box request (code 3) is
// freed whether or not a handler took it.
bool VL_ServiceSessionComponentEvent(const SDL_Event& event, const VL_MessageBoxShower& show = {});
