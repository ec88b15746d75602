#pragma once
// The connection dialog as the session thread uses it, and the slot that makes it: the
// program's dialog (ConnectionMACSDL), which the main loop shows through session code 1.

#include <memory>

class SessionConnectionDialog {
public:
    virtual ~SessionConnectionDialog() = default;
    // Session thread: prepares the dialog (the last address, from the program's name in argv).
    virtual void init(char** argv, int argc) = 0;
    // Session thread: shows the dialog on the main thread and waits for it. True with the address
    // for Connect; false for Cancel, after the SDL quit event has been pushed.
    virtual bool waitForDlg() = 0;
    virtual const char* getServerAddress() = 0;
};

// A new dialog; null when none can be made.
std::unique_ptr<SessionConnectionDialog> makeConnectionDialog();
