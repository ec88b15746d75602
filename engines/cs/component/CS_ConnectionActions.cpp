/*
 * Passes two actions on a connection to function pointers that another module supplies through a
 * registration object, and returns null for an action that has none.
 */
#include "cs/component/CS_ConnectionActions.h"

namespace {

// Constant-initialised, so the registration made during static initialisation finds it.
CS_ConnectionActions::Hooks g_hooks{nullptr, nullptr};

}  // namespace

void CS_ConnectionActions::provide(Hooks hooks)
{
    // Both hooks are replaced together, so one left null switches its action off even if it was
    // set before.
    g_hooks = hooks;
}

CS_ConnectionListener* CS_ConnectionActions::selectListener(CS_Connection& connection, CS_ConnectionListener* listener)
{
    return g_hooks.selectListener != nullptr ? g_hooks.selectListener(connection, listener) : nullptr;
}

std::unique_ptr<CS_ConnectionActions::EndedConnection> CS_ConnectionActions::holdEnded(
    CS_RCPtr<CS_Connection*> const& connection)
{
    return g_hooks.holdEnded != nullptr ? g_hooks.holdEnded(connection) : nullptr;
}

CS_ConnectionActionsRegistration::CS_ConnectionActionsRegistration(CS_ConnectionActions::Hooks hooks)
{
    CS_ConnectionActions::provide(hooks);
}
