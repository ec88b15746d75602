#pragma once
// The displays as SDL's video subsystem reports them.

#include "dc/DisplayBounds.h"

// The process's one SDL source of display bounds.
IDisplayBounds& SDLDisplayBounds();
