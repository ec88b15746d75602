#pragma once
// The main loop of the security alert's tests: the test is the main thread and handles the SDL
// events as the program does, session events through their handlers, the rest to
// ui::handleEvent.

#include "clwdll/MAC/SecurityDlgMacSDL.h"

#include <chrono>
#include <functional>

// Handles events until done() or the bound has passed, noting in alert the alert that the
// security alert's session event carries; done() at the end.
bool handleAlertEventsUntil(SecurityDlgMacSDL*& alert, std::function<bool()> const& done,
                            std::chrono::seconds bound);
