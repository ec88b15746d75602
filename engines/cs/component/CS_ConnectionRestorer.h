#pragma once
// Registered with the component server under a peer's address: receives a connection to that
// peer that was released while inactive, so that it may be restored.

#include "cs/CS_RCPtr.h"

class CS_Connection;

class CS_ConnectionRestorer {
public:
    virtual ~CS_ConnectionRestorer() = default;

    virtual void restoreConnection(CS_RCPtr<CS_Connection*> const& connection) = 0;
};
