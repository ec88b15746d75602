/*
 * Supplies the in-process host and the orderly endings that the end-to-end tests rely on. HostSide
 * starts an ObservedServer whose connections come from ObservedConnectionClass, which counts the
 * living ones. Teardown stops the server, waits for its reading threads and then for the last
 * connection, and only then shuts the component server down. Clients end through endClient, which
 * waits for their thread in the same way.
 */
#include "tests/e2e/support/HostSide.h"

#include <chrono>
#include <thread>

#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Version.h"
#include "tests/support/LoopbackConnections.h"

bool eventually(std::function<bool()> const& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Generous);
    // The condition is tested before the clock, so one that already holds succeeds without a look
    // at the time.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void ObservedServer::connectionInitialized(CS_RCPtr<CS_Connection*> const& connection)
{
    CS_ConnectionServer::connectionInitialized(connection);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(connection->getReadingThread());
    }
    ++initializedCount;
    // Set last, so that whoever wakes on it finds the thread recorded and the count raised.
    initialized.set();
}

std::vector<CS_RCPtr<CS_ConnectionThread*>> ObservedServer::readingThreads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

ObservedConnectionClass::ObservedConnectionClass() : CS_Class(CS_Version(4, 0, 1, 0))
{
    // Starts out set because nothing lives yet; a host that never accepted a connection would
    // otherwise wait out the full timeout in its destructor.
    allDestroyed.set();
}

CS_Component* ObservedConnectionClass::newInstance()
{
    auto* connection = new CS_Connection();
    connection->onCreate(CS_RCPtr<CS_Component*>(), 0, CS_Connection::m_className, CS_Connection::m_className, this);
    connection->initialize();
    // Only the step from 0 to 1 clears the event, and only the step back to 0 sets it: with two
    // connections, live goes 1, 2, 1, 0 and the event is set at the end.
    if (live++ == 0)
        allDestroyed.reset();
    return connection;
}

bool ObservedConnectionClass::release(CS_Component* component)
{
    if (component == nullptr)
        return false;
    delete component;
    if (--live == 0)
        allDestroyed.set();
    return true;
}

void EndListener::connectionEnded(CS_RCPtr<CS_Connection*> const&)
{
    ended.set();
}

HostSide::HostSide(unsigned int offer)
    : HostSide(CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(offer)), "127.0.0.1")
{
}

HostSide::HostSide(CS_RCPtr<corvane::ProtocolNegotiator*> const& hostNegotiator, char const* address)
{
    CS_ComponentServer::initialize(0, 0);
    negotiator = hostNegotiator;
    server = std::make_unique<ObservedServer>();
    VL_InetAddress local(address);
    server->initialize(negotiator, &local, 0, &connectionClass);
    server->start();
}

HostSide::~HostSide()
{
    stopServer();
    connectionClass.allDestroyed.wait(Generous);
    CS_ComponentServer::shutdown();
}

CS_RCPtr<CS_Connection*> HostSide::acceptedFor(CS_Connection const& client) const
{
    return server->lookupConnection(client.getRemoteId());
}

void HostSide::stopServer()
{
    if (!server)
        return;
    // The list is copied first because it goes away with the server; the counted pointers keep the
    // threads valid for the waits below.
    std::vector<CS_RCPtr<CS_ConnectionThread*>> threads = server->readingThreads();
    server.reset();
    for (CS_RCPtr<CS_ConnectionThread*> const& thread : threads)
        waitForThreadEnd(thread);
}

CS_RCPtr<CS_Connection*> connectClient(int port, unsigned int options)
{
    CS_RCPtr<CS_Connection*> client = CS_Connection::create();
    client->connect(L"127.0.0.1", port, CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(options)));
    return client;
}

void endClient(CS_RCPtr<CS_Connection*>& client)
{
    if (client.isNull())
        return;
    // Fetched while the connection still exists, as client is null by the time of the wait.
    CS_RCPtr<CS_ConnectionThread*> thread = client->getReadingThread();
    client->selectListener(nullptr);
    CS_Connection::destroy(client, true);
    client.reset();
    waitForThreadEnd(thread);
}

// Returns at once for a null or never started thread. Each of the two waits has its own limit, so
// the call can take twice Generous, and running out of time is not reported.
void waitForThreadEnd(CS_RCPtr<CS_ConnectionThread*> const& thread)
{
    if (thread.isNull() || !thread->hasStarted())
        return;
    thread->waitUntilEnded(Generous);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Generous);
    while (!thread->hasStopped() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}
