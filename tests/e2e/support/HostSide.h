#pragma once
// The host side of end-to-end tests: a connection server on 127.0.0.1 (a free port) whose
// accepted connections are observed, and a client listener that hears its connection end.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionServer.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "jutl/Signal.h"

// How long a test waits for something another thread does.
constexpr unsigned int Generous = 10000;

// Polls condition until it holds, for Generous milliseconds at most; whether it came to hold.
bool eventually(std::function<bool()> const& condition);

// A connection server that signals each accepted connection that has come up and keeps their
// reading threads.
class ObservedServer : public CS_ConnectionServer {
public:
    // The server's threads, which call connectionInitialized, end before the members go.
    ~ObservedServer() override { stop(); }

    void connectionInitialized(CS_RCPtr<CS_Connection*> const& connection) override;
    std::vector<CS_RCPtr<CS_ConnectionThread*>> readingThreads();

    Signal initialized;
    std::atomic<int> initializedCount{0};

private:
    std::mutex m_mutex;
    std::vector<CS_RCPtr<CS_ConnectionThread*>> m_threads;
};

// Makes the accepted connections and signals when the last of them is destroyed.
class ObservedConnectionClass : public CS_Class {
public:
    ObservedConnectionClass();
    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;

    Signal allDestroyed;
    std::atomic<int> live{0};
};

// Hears its connection end.
class EndListener : public CS_ConnectionListener {
public:
    void connectionInitialized(CS_RCPtr<CS_Connection*> const&) override {}
    void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) override;

    Signal ended;
};

// A started component server and a listening connection server; both go with the object.
class HostSide {
public:
    // offer: the options the host offers.
    explicit HostSide(unsigned int offer = 0x1a00);
    // A server listening on address with the given negotiator.
    HostSide(CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator, char const* address);
    ~HostSide();
    HostSide(HostSide const&) = delete;
    HostSide& operator=(HostSide const&) = delete;

    int port() const { return server->getLocalPort(); }
    // The accepted connection that the client's connection names as its peer.
    CS_RCPtr<CS_Connection*> acceptedFor(CS_Connection const& client) const;
    // Stops and deletes the connection server (the component server stays).
    void stopServer();

    ObservedConnectionClass connectionClass;
    CS_RCPtr<corvane::ProtocolNegotiator*> negotiator;
    std::unique_ptr<ObservedServer> server;
};

// A client connection to the host on 127.0.0.1 with the options the session asks for.
CS_RCPtr<CS_Connection*> connectClient(int port, unsigned int options = 0x3a00);
// Waits until a reading thread has ended entirely: the signal of its end, then the few steps
// after it, which still use the program monitor's pool.
void waitForThreadEnd(CS_RCPtr<CS_ConnectionThread*> const& thread);
// Destroys the client connection (its listener is told nothing more) and waits until its
// reading thread has ended, so that nothing of it runs on once the test is over.
void endClient(CS_RCPtr<CS_Connection*>& client);
