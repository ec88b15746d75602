#pragma once
// The reconnect box: a small window, not modal, that tells the user the connection was dropped
// and that reconnection is under way, with a Cancel button that cuts the automatic attempts
// short. The session thread asks for it through session-component events; everything here runs
// on the main thread.

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

class VRpbr;

// The box while it is shown, else null.
extern std::shared_ptr<ui::Window> g_reconnectDlg;
// The session thread's reconnect counter while the box is shown, else null; the session thread
// counts on it at the same time, so it is only reached through std::atomic_ref<int>.
extern int* g_reconnectCount;
// The reconnect attempts allowed, while the box is shown.
extern int g_maxReconnectCount;

// show true opens the box with the text (null: none) when none is shown, registering the
// counter and its maximum; a second show keeps the first box and its text. show false closes
// the box and forgets the counter; without a box it does nothing. text is read during the call
// only. A window that cannot be made leaves no box (the request is written to standard error).
void nativeReconnectMessageBox(bool show, char* text, int* counter, int max);

// The box's title: the brander's firm and product names joined by a blank, or "Dropped
// Connection" without a brander.
std::string reconnectBoxTitle(VRpbr* brander);

class ReconnectMessageBox_ControlHandler {
public:
    // The Cancel button's action (identifier "CANCEL"): the registered counter is set to the
    // registered maximum and forgotten, the give-up flag (ReconnectGiveUp) is raised, and the
    // button says "Canceling" and is disabled. The box stays until the session thread closes it.
    // The session thread takes the flag before it counts, so the user is asked at once whatever
    // the maximum is (a negative maximum never runs out, INT_MAX would overflow).
    static void buttonClicked(ui::Button& sender);
};
