#include "cs/connection/CS_ConnectionStartThread.h"

#include "Streams/Socket.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_AcceptedConnections.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/runtime/CS_MessageCodes.h"

namespace {

CS_RCPtr<CS_ProgramMonitor*> defaultMonitor()
{
    return CS_ProgramMonitor::getDefaultMonitor();
}

}  // namespace

CS_ConnectionStartThread::~CS_ConnectionStartThread() = default;

void CS_ConnectionStartThread::initialize(Socket* socket, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator,
                                          CS_AcceptedConnections* server, CS_Class* connectionClass)
{
    m_socket.reset(socket);
    m_negotiator = negotiator;
    m_server = server;
    m_connectionClass = connectionClass;
}

void CS_ConnectionStartThread::launch()
{
    m_launched.set();
}

void CS_ConnectionStartThread::run()
{
    // Until start() has returned the starter may still be writing this object.
    m_launched.wait();
    CS_AcceptedConnections* const server = m_server;
    CS_RCPtr<CS_Connection*> connection;
    try {
        if (server == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, defaultMonitor());
        if (!m_socket || m_negotiator.isNull())
            corvane::throwCode(corvane::msg::MissingArgument, defaultMonitor());
        connection = makeConnection();
        registerAndStart(connection);
    } catch (...) {
        corvane::recordCaughtFailure(defaultMonitor())
            ->recordSituation(corvane::TraceDetail, corvane::FrameworkModule, L"%s", L"CS_ConnectionStartThread::run ()")
            ->respondToSituation(true);
        // A connection that did not come up is not left registered or open.
        if (!connection.isNull()) {
            if (server != nullptr)
                server->removeConnection(connection);
            connection->selectListener(nullptr);
            CS_Connection::destroy(connection, true);
        }
    }
    connection.reset();
    m_socket.reset();
    m_negotiator.reset();
    // The server may be destroyed as soon as it has heard the end; nothing of it is used after.
    if (server != nullptr)
        server->startThreadEnds();
    end(0);
    delete this;
}

CS_RCPtr<CS_Connection*> CS_ConnectionStartThread::makeConnection()
{
    CS_RCPtr<CS_Connection*> connection;
    if (m_connectionClass == nullptr) {
        connection = CS_Connection::create();
    } else if (CS_Component* made = m_connectionClass->newInstance()) {
        connection = dynamic_cast<CS_Connection*>(made);
        if (connection.isNull())
            m_connectionClass->release(made);
    }
    if (connection.isNull())
        corvane::throwCode(corvane::msg::NoAcceptedConnection, defaultMonitor());
    return connection;
}

void CS_ConnectionStartThread::registerAndStart(CS_RCPtr<CS_Connection*> const& connection)
{
    connection->selectListener(m_server);
    if (!m_server->addConnection(connection))
        corvane::throwCode(corvane::msg::RegistryRefused, defaultMonitor());
    // The connection owns the socket from here on, and each connection negotiates with a
    // negotiator of its own, so that concurrent negotiations share no state.
    connection->acceptSocket(m_socket.release());
    CS_RCPtr<corvane::ProtocolNegotiator*> negotiator(m_negotiator->duplicate());
    connection->authenticate(connection->getPeerAddressString().w_str(), connection->getPeerPort(), negotiator);
}
