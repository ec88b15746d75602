#pragma once
// Told when a connection is up and when it has ended. A listener told that its connection has
// ended decides when the connection is destroyed; it is never deleted through this interface.

#include "cs/CS_RCPtr.h"

class CS_Connection;

class CS_ConnectionListener {
public:
    // Once the connection is authenticated and its reading thread runs.
    virtual void connectionInitialized(CS_RCPtr<CS_Connection*> const& connection) = 0;
    // On the reading thread, once, when it ends on an error; the connection has already
    // forgotten this listener.
    virtual void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) = 0;

protected:
    ~CS_ConnectionListener() = default;
};
