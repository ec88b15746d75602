#pragma once
// Makes the implementations of new sockets when one is installed (the system installs none).

class SocketImpl;

class SocketImplFactory {
public:
    virtual ~SocketImplFactory() = default;
    // A new implementation owned by the caller, or null when none can be made.
    virtual SocketImpl* createSocketImpl() = 0;
};
