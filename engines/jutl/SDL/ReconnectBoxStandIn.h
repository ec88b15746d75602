#pragma once
// The reconnect box until the session shell provides it: nativeReconnectMessageBox keeps the
// request's state here and shows nothing. The shell's box replaces this file.

#include <string>

struct ReconnectBoxState {
    bool open = false;
    std::string text;
    int* counter = nullptr;
    int maximum = 0;
};

// The state of the box as the last request left it.
ReconnectBoxState VL_ReconnectBoxStandInState();
