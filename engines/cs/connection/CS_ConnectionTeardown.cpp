// Connection teardown: close, release and destroy.

#include "Streams/Socket.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ConnectionRestorer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionChannel.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/ClientLogManager.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

// Runs under m_closeLock from the check to the end, so a second caller waits for the first and
// then gets true without repeating the steps. An exception from a step is recorded on the
// connection's monitor and becomes false.
bool CS_Connection::close()
{
    // The registry's reference may be the last one but for the caller's.
    CS_RCPtr<CS_Connection*> self(this);
    try {
        Synchronized lock(*m_closeLock);
        if (m_closed)
            return true;
        // Set before the socket goes: the reading thread takes a failed pass for an ordinary end
        // when the connection is closed or its stop signal is set.
        m_closed = true;
        dropVersionsOfClassesInPeerProcess();
        setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*>(), ExecuteRemotely);
        leaveRegistry();
        if (m_socket && m_socket->isSocketOpen())
            m_socket->close();
        // A thread waiting for a reply through the reading thread holds the mode lock that
        // stopping the thread needs, and no reply can come any more.
        if (CS_RCPtr<corvane::ProtocolHandler*> handler = m_handler) {
            CS_RCPtr<CS_Channel*> channel = handler->getChannel();
            // Null when there is no channel or it is of another type; then there are no waiters to
            // cancel here.
            if (auto* connectionChannel = dynamic_cast<CS_ConnectionChannel*>(channel.get()))
                connectionChannel->cancelWaiters();
        }
        stopReadingThread();
        ClientLogManager::logConnectionCloseMessage(m_host.get());
        m_connectSteps = Closed;
        return true;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Connection::close ()");
        return false;
    }
}

int CS_Connection::postCloseMessage()
{
    // The close runs at once on the calling thread, and its result is dropped: 0 is returned even
    // if it failed.
    close();
    return 0;
}

bool CS_Connection::destroy(CS_RCPtr<CS_Connection*> const& connection, bool closeFirst)
{
    // The default monitor, because the connection may be null and the catch below still needs
    // somewhere to record.
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    try {
        if (!connection)
            corvane::throwCode(corvane::msg::MissingObject, monitor);
        // A failed close does not stop the destruction; only the result of release() counts.
        if (closeFirst)
            connection->close();
        if (!connection->release())
            throw CS_Exception(connection->getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordWithTrace(monitor, corvane::TraceEntry, L"Stack Trace: CS_Connection::destroy ()")
            ->respondToSituation(true);
        return false;
    }
}

// Works once: a later call returns true at once, even while the first is still under way. m_mutex
// covers only the flag, so the steps below run without it.
bool CS_Connection::release()
{
    {
        Synchronized lock(m_mutex);
        if (m_released)
            return true;
        m_released = true;
    }
    CS_RCPtr<CS_Connection*> self(this);
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    bool failed = false;
    try {
        // Asked before the steps below take the connection apart; the answer decides at the end
        // whether a restorer gets it.
        bool wasInactive = isInactive();
        // A false here only marks the result as failed; the handler is still released and the
        // registry still left.
        if (!CS_Component::release())
            failed = true;
        if (CS_RCPtr<corvane::ProtocolHandler*> handler = m_handler)
            handler->release();
        // close() calls this too, so it can run twice when destroy() closes first.
        leaveRegistry();
        if (wasInactive) {
            CS_ComponentServer* server = CS_ComponentServer::getServer();
            UTL_String peer = getPeerAddressString();
            if (CS_ConnectionRestorer* restorer = server != nullptr ? server->lookupConnectionRestorer(peer.w_str()) : nullptr)
                restorer->restoreConnection(self);
        }
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> holder = monitor;
        try {
            // Rethrown to sort it by type: a CS_Exception records itself, anything else is
            // recorded as an unexpected failure.
            throw;
        } catch (CS_Exception& e) {
            holder = e.record(corvane::RecordUnexpected, FrameworkModule, monitor);
        } catch (...) {
            holder->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure,
                                    nullptr);
        }
        failed = true;
    }
    if (failed)
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Connection::release ()");
    return !failed;
}
