#pragma once
// Start-up and shut-down of every module's component classes, in one fixed order: display,
// clipboard, audio, file, print.
//
// Each module has one slot in the table of ComponentStart.cpp. A module that is not part of the
// build yet has an empty slot, which is skipped. To fill a slot, replace its two nulls with the
// module's start and finish calls, for example
//     {"display", [] { ComponentDisplayStart(); }, [] { ComponentDisplayFinish(); }},
// include the module's header there and add its library to clwdll's PUBLIC_DEPS.

#include <span>

struct ComponentModule {
    const char* name;
    void (*start)();   // null: the slot is empty
    void (*finish)();  // null: the slot is empty
};

// The five slots in start order.
std::span<const ComponentModule> componentModules();

// Registers (ComponentStart) or unregisters (ComponentFinish) the classes of every filled slot,
// in the table's order; the modules' results are not used.
void ComponentStart();
void ComponentFinish();

// The same over another table (tests).
void ComponentStart(std::span<const ComponentModule> modules);
void ComponentFinish(std::span<const ComponentModule> modules);
