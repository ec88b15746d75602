#pragma once
// The window request codes the client sends the host (request 2), as unsigned 16-bit values;
// values up to 0xEFFF are the host's own menu command ids.

enum DCWindowsRequestId : unsigned short {
    DCWindowActivate = 0xFFF7,
    DCWindowDeactivate = 0xFFF8,
    DCWindowRestore = 0xFFF9,
    DCWindowMove = 0xFFFA,
    DCWindowSize = 0xFFFB,
    DCWindowMinimize = 0xFFFC,
    DCWindowMaximize = 0xFFFD,
    DCWindowClose = 0xFFFE,
    DCWindowFocus = 0xFFFF,
};
