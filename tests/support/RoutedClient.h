#pragma once
// A client connection to a loopback host with a router on the accepted connection and, on the
// client in the router's peer bridge's place, a BatchEnd: what a router test starts from.

#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/connection/CS_Connection.h"
#include "tests/support/BatchEnd.h"
#include "tests/support/LoopbackConnections.h"

class RoutedClient {
public:
    // The id of the router and of the end, as a bridge's id on a connection.
    static constexpr unsigned int RouterId = 5;

    // Connects to host, which listens on address (offering 0x3a00), and attaches the router and
    // the end. Throws std::runtime_error when the host accepts no connection within 10 s. The
    // component server must be running.
    explicit RoutedClient(LoopbackHost& host, wchar_t const* address = L"127.0.0.1");
    // close().
    ~RoutedClient();
    RoutedClient(RoutedClient const&) = delete;
    RoutedClient& operator=(RoutedClient const&) = delete;

    // Releases the router and the end, destroys the client and waits for its reading thread.
    void close();

    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> accepted;
    CS_RCPtr<CS_BridgeRouter*> router;
    CS_RCPtr<BatchEnd*> end;
};
