#include "cs/connection/CS_ConnectionServer.h"

#include <new>

#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionStartThread.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/ObjectMap.h"
#include "jutl/Synchronized.h"

namespace {

constexpr unsigned long ConnectionMapSize = 3;
constexpr unsigned int ReadingThreadEndWait = 60000;

CS_RCPtr<CS_ProgramMonitor*> defaultMonitor()
{
    return CS_ProgramMonitor::getDefaultMonitor();
}

}  // namespace

CS_ConnectionServer::CS_ConnectionServer() = default;

CS_ConnectionServer::~CS_ConnectionServer()
{
    stop();
    m_serverSocket.reset();
    m_connectionClass = nullptr;
    m_negotiator.reset();
}

void CS_ConnectionServer::stop()
{
    // The accept loop uses the socket and the registry: it ends first.
    terminate();
    wait();
    shutdown();
    {
        // A start thread that is negotiating ends once shutdown has closed its connection.
        std::unique_lock<std::mutex> lock(m_startLock);
        m_startsDone.wait(lock, [this] { return m_liveStarts == 0; });
    }
    std::vector<CS_RCPtr<CS_ConnectionThread*>> ending;
    {
        std::lock_guard<std::mutex> lock(m_endingLock);
        ending.swap(m_endingThreads);
    }
    awaitReadingThreads(ending);
}

void CS_ConnectionServer::initialize(CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator, VL_InetAddress* address,
                                     int port, CS_Class* connectionClass)
{
    m_connectionClass = connectionClass;
    m_negotiator = negotiator;
    try {
        if (!m_serverSocket) {
            try {
                m_serverSocket.reset(new ServerSocket(port, address != nullptr ? *address : VL_InetAddress::anyLocalAddress));
            } catch (...) {
                corvane::recordCaughtFailure(defaultMonitor());
                corvane::throwCode(corvane::msg::OutOfMemory, defaultMonitor());
            }
        }
        {
            Synchronized lock(m_registryLock);
            m_connections.reset(new (std::nothrow) ConnectionMap(ConnectionMapSize));
            if (!m_connections)
                corvane::throwCode(corvane::msg::OutOfMemory, defaultMonitor());
        }
        m_serverSocket->setSoKeepAlive(true);
    } catch (...) {
        m_serverSocket.reset();
        Synchronized lock(m_registryLock);
        m_connections.reset();
        throw;
    }
}

void CS_ConnectionServer::run()
{
    while (!shouldTerminate()) {
        try {
            std::unique_ptr<Socket> accepted(m_serverSocket->accept());
            if (!accepted || shouldTerminate())
                continue;
            auto* starter = new CS_ConnectionStartThread();
            starter->initialize(accepted.release(), m_negotiator, this, m_connectionClass);
            startThreadBegins();
            if (!starter->start()) {
                delete starter;
                startThreadEnds();
                continue;
            }
            starter->launch();
        } catch (...) {
            // One socket's failure never stops the loop; a failure caused by terminate is not one.
            if (!shouldTerminate())
                corvane::recordCaughtFailure(defaultMonitor())->respondToSituation(true);
        }
    }
    end(0);
}

void CS_ConnectionServer::terminate()
{
    CS_Thread::terminate();
    if (m_serverSocket)
        m_serverSocket->close();
}

bool CS_ConnectionServer::addConnection(CS_RCPtr<CS_Connection*> const& connection)
{
    Synchronized lock(m_registryLock);
    if (!m_connections || connection.isNull())
        return false;
    return m_connections->add(connection->getLocalId(), connection);
}

bool CS_ConnectionServer::removeConnection(CS_RCPtr<CS_Connection*> const& connection)
{
    Synchronized lock(m_registryLock);
    if (!m_connections || connection.isNull())
        return false;
    return m_connections->remove(connection->getLocalId());
}

CS_RCPtr<CS_Connection*> CS_ConnectionServer::lookupConnection(unsigned int localId)
{
    Synchronized lock(m_registryLock);
    CS_RCPtr<CS_Connection*> connection;
    if (m_connections)
        m_connections->lookup(localId, &connection);
    return connection;
}

unsigned long CS_ConnectionServer::getConnectionCount()
{
    Synchronized lock(m_registryLock);
    return m_connections ? m_connections->size() : 0;
}

void CS_ConnectionServer::connectionInitialized(CS_RCPtr<CS_Connection*> const&) {}

void CS_ConnectionServer::connectionEnded(CS_RCPtr<CS_Connection*> const& connection)
{
    if (connection.isNull())
        return;
    // The reading thread that tells the end returns into a subclass's override, which the
    // registry no longer shows once the entry is gone: it is kept before the entry is taken out,
    // so that stop() finds it either here or, still registered, in the registry.
    if (CS_RCPtr<CS_ConnectionThread*> thread = connection->getReadingThread()) {
        std::lock_guard<std::mutex> lock(m_endingLock);
        std::erase_if(m_endingThreads, [](CS_RCPtr<CS_ConnectionThread*> const& ending) { return ending->hasStopped(); });
        m_endingThreads.push_back(thread);
    }
    endConnection(connection->getLocalId(), connection.get());
}

CS_RCPtr<CS_ConnectionThread*> CS_ConnectionServer::endConnection(unsigned int localId, CS_Connection const* expected)
{
    CS_RCPtr<CS_Connection*> connection;
    {
        Synchronized lock(m_registryLock);
        if (!m_connections || !m_connections->lookup(localId, &connection) || connection.get() != expected)
            return CS_RCPtr<CS_ConnectionThread*>();
        m_connections->remove(localId);
    }
    // An accepted connection has no one else to end it: it is closed and released here, so
    // that its socket, its thread and its component tree go with it.
    connection->selectListener(nullptr);
    CS_RCPtr<CS_ConnectionThread*> thread = connection->getReadingThread();
    if (!thread.isNull())
        thread->stop(0);
    CS_Connection::destroy(connection, true);
    return thread;
}

// A reading thread that took the server as its listener just before shutdown detached it may
// still be on its way into connectionEnded: the server waits until such threads have ended.
void CS_ConnectionServer::awaitReadingThreads(std::vector<CS_RCPtr<CS_ConnectionThread*>> const& threads)
{
    for (CS_RCPtr<CS_ConnectionThread*> const& thread : threads) {
        if (thread->hasStarted())
            thread->waitUntilEnded(ReadingThreadEndWait);
    }
}

int CS_ConnectionServer::getLocalPort() const
{
    return m_serverSocket ? m_serverSocket->getLocalPort() : 0;
}

VL_InetAddress CS_ConnectionServer::getLocalAddress() const
{
    return m_serverSocket ? m_serverSocket->getInetAddress() : VL_InetAddress();
}

void CS_ConnectionServer::shutdown()
{
    std::vector<CS_RCPtr<CS_ConnectionThread*>> ended;
    try {
        for (;;) {
            unsigned int localId = 0;
            CS_RCPtr<CS_Connection*> connection;
            {
                Synchronized lock(m_registryLock);
                if (!m_connections)
                    break;
                bool found = false;
                {
                    ConnectionMap::Iter first(m_connections.get());
                    found = first.next(&localId, &connection);
                }
                if (!found) {
                    m_connections.reset();
                    break;
                }
            }
            // By the key it is registered under: a connection whose id has changed since cannot
            // stall the pass.
            CS_RCPtr<CS_ConnectionThread*> thread = endConnection(localId, connection.get());
            if (!thread.isNull())
                ended.push_back(thread);
        }
    } catch (...) {
        corvane::recordWithTrace(defaultMonitor(), corvane::TraceEntry, L"Stack Trace: CS_ConnectionServer::shutdown()")
            ->respondToSituation(true);
    }
    awaitReadingThreads(ended);
}

void CS_ConnectionServer::startThreadBegins()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    ++m_liveStarts;
}

void CS_ConnectionServer::startThreadEnds()
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (--m_liveStarts == 0)
        m_startsDone.notify_all();
}
