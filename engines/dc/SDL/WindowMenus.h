#pragma once
// The process's one tree of host window menus (the windows menu under "VL Menu"), titled
// through the application's localized strings; the menu popup follows its removed entries.
// Main thread only.

#include "dc/SDL/NativeMenuModel.h"

NativeMenuModel& DCWindowMenus();
