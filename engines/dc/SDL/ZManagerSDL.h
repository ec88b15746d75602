#pragma once
// The stacking-order keeper of the SDL windows: after each change of the host's order the
// native windows are restacked to match it from the top down.

#include "dc/ZManager.h"

class ZManagerSDL : public ZManager {
public:
    // Inside the event-source frame: the SDL windows of the managed ids, topmost first (ids the
    // window map lacks and windows without an SDL window left out), through nativeZOrderWindow.
    void syncStackOrder() override;
};
