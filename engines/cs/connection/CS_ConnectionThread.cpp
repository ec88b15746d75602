#include "cs/connection/CS_ConnectionThread.h"

#include <cstdio>

#include "cs/component/CS_ConnectionListener.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CaughtFailure.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/connection/CS_LocalConsumerWaits.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/ClientLogManager.h"

using corvane::FrameworkModule;

namespace {

constexpr unsigned int ThreadFailure = 0x40000028;

// Records the failure being handled on monitor, the framework's own as it recorded itself and
// socket and input/output failures as the thread's; returns the monitor that holds the record.
CS_RCPtr<CS_ProgramMonitor*> recordPassFailure(CS_RCPtr<CS_ProgramMonitor*> monitor)
{
    corvane::CaughtFailure const failure = corvane::CaughtFailure::current();
    switch (failure.kind()) {
    case corvane::CaughtFailure::Recorded:
        return failure.record(corvane::RecordError, monitor);
    case corvane::CaughtFailure::ConnectionReset:
    case corvane::CaughtFailure::SocketFailure:
        monitor->recordSituation(ThreadFailure, FrameworkModule, corvane::msg::SocketFailure, L"%hs", failure.message());
        break;
    case corvane::CaughtFailure::IOFailure:
        monitor->recordSituation(ThreadFailure, FrameworkModule, corvane::msg::StreamFailure, L"%hs", failure.message());
        break;
    default:
        monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure, nullptr);
        break;
    }
    return monitor;
}

}  // namespace

CS_ConnectionThread::CS_ConnectionThread(CS_Connection* connection) : m_connection(connection) {}

CS_ConnectionThread::~CS_ConnectionThread() = default;

CS_RCPtr<CS_Connection*> CS_ConnectionThread::getConnection() const
{
    return m_connection;
}

void CS_ConnectionThread::onStarted()
{
    CS_RCPtr<CS_Connection*> connection = m_connection;
    if (!connection)
        throw corvane::Exception(corvane::msg::MissingObject, nullptr);
    connection->notifyReadingThreadStarted();
}

void CS_ConnectionThread::onStopped()
{
    CS_RCPtr<CS_Connection*> connection = m_connection;
    if (connection)
        connection->notifyReadingThreadStopped();
    connection.reset();
    m_connection.reset();
    m_ended.set();
}

unsigned int CS_ConnectionThread::doWork(bool&)
{
    CS_RCPtr<CS_Connection*> connection = m_connection;
    if (!connection) {
        stop(0);
        return 0;
    }
    // Stopped before this pass began (a failed start): nothing more is read.
    if (isStopSignalSet())
        return 0;
    // The monitor is looked up only for a failed pass: a pass that succeeds never needs it.
    CS_RCPtr<CS_ProgramMonitor*> monitor;
    try {
        CS_RCPtr<corvane::ProtocolHandler*> handler = connection->getProtocolHandler();
        if (!handler)
            corvane::throwCode(corvane::msg::ChannelReleased, connection->getProgramMonitor());
        // A delivery of this pass that waits for a local channel's reader counts in the
        // connection's waits (see CS_BridgeChannel::enqueue).
        CS_LocalConsumerWaits::Reading reading(connection->localConsumerWaits());
        handler->processData();
        return 0;
    } catch (...) {
        monitor = recordPassFailure(connection->getProgramMonitor());
    }
    // Closed by its owner, or asked to stop: the failure is the close's doing (it closed the
    // socket under the read) and ends nothing more. The connection may be connected again.
    if (isStopSignalSet() || connection->isClosed()) {
        monitor->reset();
        return 0;
    }
    char line[128];
    std::snprintf(line, sizeof line,
                  "An exception occurred in CS_Connection::run (). The connection will terminate. Last error = %d.\n",
                  static_cast<int>(monitor->getLastError()));
    ClientLogManager::logMessage(line);
    monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Connection::run()");
    monitor->respondToSituation(true);
    stop(0);
    endConnection(connection);
    return 0;
}

// The requesters still waiting are woken first: they hold the mode lock that closing the
// connection takes. Then the listener, told once, decides about the connection; without one
// the connection is destroyed here.
void CS_ConnectionThread::endConnection(CS_RCPtr<CS_Connection*> const& connection)
{
    try {
        if (CS_RCPtr<corvane::ProtocolHandler*> handler = connection->getProtocolHandler()) {
            CS_RCPtr<CS_Channel*> channel = handler->getChannel();
            if (auto* connectionChannel = dynamic_cast<CS_ConnectionChannel*>(channel.get()))
                connectionChannel->cancelWaiters();
        }
        CS_ConnectionListener* listener = connection->selectListener(nullptr);
        if (listener != nullptr)
            listener->connectionEnded(connection);
        else
            CS_Connection::destroy(connection, true);
    } catch (...) {
        corvane::recordCaughtFailure(connection->getProgramMonitor())->respondToSituation(true);
    }
}
