#pragma once
// A session component on a real loopback connection with a bridge on each side, a scripted
// "Corvane::QVP::Server" peer that sends the host's requests from its own thread, and a main
// loop that the test thread runs: it serves the channel processors' events and answers message
// boxes as the program's main thread would. Needs SDL's events (and, for windows, video).

#include <SDL2/SDL.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clwdll/Session_c.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/connection/CS_Connection.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/ServingFactory.h"

// The host's session peer: records the requests the client sends it.
class ScriptedServer : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override;

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> requests;
    std::vector<std::wstring> reportedCommandLines;  // request 4 at revision 0
    bool waitForRequests(size_t n);
};

// A display component stand-in on the client: records the thread each request ran on.
class DisplayStandIn : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override;

    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<int> values;
    std::vector<int> channels;  // the id of the channel each request came on
};

// Runs tasks one after another on one thread, so that the host's requests share one channel.
class HostThread {
public:
    HostThread();
    ~HostThread();
    HostThread(HostThread const&) = delete;
    HostThread& operator=(HostThread const&) = delete;
    // Queues the task; done() tells when it has run.
    void post(std::function<void()> task);
    bool idle();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

class SessionHarness {
public:
    // revision: the host's revision of "Corvane::QVP::Server"; chunk: the most bytes one read of
    // the client's connection delivers.
    explicit SessionHarness(short revision, int chunk = 4096);
    ~SessionHarness();
    SessionHarness(SessionHarness const&) = delete;
    SessionHarness& operator=(SessionHarness const&) = delete;

    // Runs the host's work on the host thread while this thread serves the main loop; false when
    // it did not finish within 20 s. What the work throws is kept in failure.
    bool asHost(std::function<void()> const& work);
    // The host's request with the arguments written by write; the reply's bytes are read by
    // read (null: one-way request, followed by a request 10 so that the client has served it).
    void request(int id, std::function<void(CS_Channel&)> const& write,
                 std::function<void(CS_Channel&)> const& read);
    // The framework code of the failure of request id (-1 when it succeeded); the request
    // waits up to ms for a reply that never comes. A request 10 follows, which must be answered.
    int failingRequest(int id, std::function<void(CS_Channel&)> const& write, int ms = 1500);
    // One main-loop pass over the queued events, then waits up to ms for more.
    void pump(int ms);
    // Pumps until done() or 20 s.
    bool pumpUntil(std::function<bool()> const& done);

    // The message boxes shown (texts) and the answer given to each.
    std::vector<std::string> boxes;
    std::string failure;

    // The dispatchers of both bridges, stopped before the component server.
    ServingFactory clientDispatcher;
    ServingFactory serverDispatcher;
    std::unique_ptr<LoopbackHost> host;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> server;
    CS_RCPtr<CS_Bridge*> clientBridge;
    CS_RCPtr<CS_Bridge*> serverBridge;
    CS_RCPtr<Session_c*> session;
    CS_RCPtr<ScriptedServer*> peer;
    std::unique_ptr<HostThread> hostThread;

    static constexpr unsigned int SessionComponentId = 9;
};
