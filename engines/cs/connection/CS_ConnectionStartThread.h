#pragma once
// Registers one accepted socket: makes its connection component, registers it with the
// connection server, binds the socket to it and runs the accepting side of negotiation and
// handshake, after which the connection's own reading thread takes over. It deletes itself
// when done.

#include <memory>

#include "cs/CS_RCPtr.h"
#include "cs/runtime/CS_Thread.h"
#include "jutl/Signal.h"

class CS_AcceptedConnections;
class CS_Class;
class CS_Connection;
class Socket;

namespace corvane {
class ProtocolNegotiator;
}

class CS_ConnectionStartThread : public CS_Thread {
public:
    CS_ConnectionStartThread() = default;
    // A socket that was never handed to a connection is closed here.
    ~CS_ConnectionStartThread() override;

    // Takes the socket (owned from now on), the negotiator, the server and the connection class
    // (null: plain connections).
    void initialize(Socket* socket, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator,
                    CS_AcceptedConnections* server, CS_Class* connectionClass);
    // Lets run() begin; the starter calls it once start() has returned and never touches the
    // thread afterwards, since the thread deletes itself.
    void launch();

protected:
    void run() override;

private:
    CS_RCPtr<CS_Connection*> makeConnection();
    void registerAndStart(CS_RCPtr<CS_Connection*> const& connection);

    std::unique_ptr<Socket> m_socket;
    CS_AcceptedConnections* m_server = nullptr;
    CS_Class* m_connectionClass = nullptr;
    CS_RCPtr<corvane::ProtocolNegotiator*> m_negotiator;
    Signal m_launched;
};
