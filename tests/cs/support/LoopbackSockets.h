#pragma once
// A connected pair of TCP sockets on 127.0.0.1 (a free port), for tests that run both ends of
// a connection in one process.

#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"

#include <memory>

class LoopbackSockets {
public:
    LoopbackSockets();
    ~LoopbackSockets();
    LoopbackSockets(LoopbackSockets const&) = delete;
    LoopbackSockets& operator=(LoopbackSockets const&) = delete;

    Socket& connecting() { return *m_connecting; }
    Socket& accepting() { return *m_accepting; }

private:
    std::unique_ptr<ServerSocket> m_listener;
    std::unique_ptr<Socket> m_connecting;
    std::unique_ptr<Socket> m_accepting;
};
