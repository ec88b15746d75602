#pragma once
// A connected pair of TCP sockets on the loopback network (a free port, TCP_NODELAY on both),
// for tests that run both ends of a connection in one process. The connecting end may come from
// another loopback address than 127.0.0.1, which the accepting side then sees as a remote peer.

#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"

#include <memory>

class LoopbackSockets {
public:
    explicit LoopbackSockets(char const* connectingAddress = "127.0.0.1");
    ~LoopbackSockets();
    LoopbackSockets(LoopbackSockets const&) = delete;
    LoopbackSockets& operator=(LoopbackSockets const&) = delete;

    Socket& connecting() { return *m_connecting; }
    Socket& accepting() { return *m_accepting; }
    // Hands the accepting end over (to a connection that owns it from then on).
    Socket* releaseAccepting() { return m_accepting.release(); }

private:
    std::unique_ptr<ServerSocket> m_listener;
    std::unique_ptr<Socket> m_connecting;
    std::unique_ptr<Socket> m_accepting;
};
