#pragma once
// Where a start thread hands the connection it made for an accepted socket: the registry the
// connection enters (and leaves again when its start fails), the listener it reports to, and the
// word that the start is over. The connection server makes the start threads, so they reach it
// through this interface rather than through the server's own class.

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_ConnectionListener.h"

class CS_Connection;

class CS_AcceptedConnections : public CS_ConnectionListener {
public:
    // The registry, by local connection id; false when it refuses.
    virtual bool addConnection(CS_RCPtr<CS_Connection*> const& connection) = 0;
    virtual bool removeConnection(CS_RCPtr<CS_Connection*> const& connection) = 0;
    // The last call of a start thread; nothing of this object is used after it.
    virtual void startThreadEnds() = 0;

protected:
    ~CS_AcceptedConnections() = default;
};
