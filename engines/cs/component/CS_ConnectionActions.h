#pragma once
// What the component model does to a connection it knows only by its name: become its listener,
// and destroy it on another thread once it has ended. The connection lives in the layer above,
// so its module hands these actions over during static initialisation
// (CS_ConnectionActionsRegistration). A connection exists only where that module is linked, so
// the actions are there whenever there is a connection to act on.

#include <memory>

#include "cs/CS_RCPtr.h"

class CS_Connection;
class CS_ConnectionListener;

class CS_ConnectionActions {
public:
    // An ended connection, held (counted) until it is destroyed. destroy destroys it as the
    // connection's own teardown does, without closing it first (it has ended already); the
    // hold goes with this object, whether destroy ran or not.
    class EndedConnection {
    public:
        virtual ~EndedConnection() = default;
        virtual void destroy() = 0;
    };

    struct Hooks {
        // Makes listener the connection's listener and returns the one it replaces.
        CS_ConnectionListener* (*selectListener)(CS_Connection& connection, CS_ConnectionListener* listener);
        // A new hold of the connection, taken on the calling thread.
        std::unique_ptr<EndedConnection> (*holdEnded)(CS_RCPtr<CS_Connection*> const& connection);
    };

    // Replaces the actions; empty hooks take them away.
    static void provide(Hooks hooks);

    // The listener the connection had before; null, and nothing selected, without the action.
    static CS_ConnectionListener* selectListener(CS_Connection& connection, CS_ConnectionListener* listener);
    // The hold of an ended connection (which may be empty); null without the action.
    static std::unique_ptr<EndedConnection> holdEnded(CS_RCPtr<CS_Connection*> const& connection);
};

// Defined at namespace scope in the connection's module.
class CS_ConnectionActionsRegistration {
public:
    explicit CS_ConnectionActionsRegistration(CS_ConnectionActions::Hooks hooks);
};
