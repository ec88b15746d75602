// Connection set-up: the socket steps, authentication through the negotiator, the reading thread.

#include <cstring>
#include <cwchar>
#include <new>

#include "Streams/IOException.h"
#include "Streams/Socket.h"
#include "Streams/SocketException.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "cs/connection/CS_SetupDeadline.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/ProtocolNegotiator.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/ClientLogManager.h"
#include "jutl/LookAlikes.h"
#include "jutl/Signal.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

namespace {

// Passed to setSoLinger for dialled and accepted sockets alike: closing may wait up to this long
// for unsent data.
constexpr int LingerSeconds = 30;
// createSocket hands CS_SetupDeadline::Unbounded straight to the Socket constructor as its time
// limit, so the two constants must stay equal.
static_assert(CS_SetupDeadline::Unbounded == SocketImpl::NoTimeLimit, "an unbounded set-up connects without a limit");

// WouldBlock means "not ready yet", not failure. The connect methods let it through without
// closing the socket, so that a later call can go on from the steps already marked in
// m_connectSteps.
bool isWouldBlock(corvane::Exception const& e)
{
    return e.getMessageCode() == corvane::msg::WouldBlock;
}

// The message may be null, while strcmp, strstr and the %hs format need a real string.
char const* messageOf(::Exception const& e)
{
    return e.getMessage() != nullptr ? e.getMessage() : "";
}

wchar_t const* shown(wchar_t const* host)
{
    return host != nullptr ? host : L"";
}

}  // namespace

// Runs the whole set-up for the dialling side: registry entry, socket steps, then authentication,
// each step marked in m_connectSteps when it is done. Apart from WouldBlock, a failure closes the
// connection, adds host and port to the trace and leaves as the recorded situation.
void CS_Connection::connect(wchar_t const* host, int port, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    try {
        if (!negotiator)
            corvane::throwCode(corvane::msg::MissingArgument, monitor);
        enterRegistry();
        connectWithin(host, port, negotiator);
        m_connectSteps |= Connected;
        return;
    } catch (corvane::Exception& e) {
        // Other framework exceptions aren't recorded again here; they fall through to close() and
        // throwRecorded.
        if (isWouldBlock(e))
            throw;
    } catch (...) {
        monitor = corvane::recordCaughtFailure(monitor);
    }
    close();
    monitor->recordSituation(corvane::TraceDetail, FrameworkModule,
                             L"Stack Trace: CS_Connection::connect (host = %ls, port = %d)", shown(host), port);
    corvane::throwRecorded(monitor);
}

// A host that does not answer the TCP connect, or accepts and then says nothing, would otherwise
// hold connect for minutes or for ever: the system's connect gives up only after its own retries,
// and the set-up's reads have no time-out of their own.
void CS_Connection::connectWithin(wchar_t const* host, int port,
                                  CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator)
{
    // One deadline covers both the TCP connect and the negotiation: with a bound of 20 seconds, a
    // connect that took 15 leaves 5. Each call starts a new one. m_setupDeadline points at this
    // local object, so it must be cleared on both ways out.
    CS_SetupDeadline deadline(m_setupTimeout);
    m_setupDeadline = &deadline;
    try {
        // The bit is set at the end of the step itself, so the same step can be asked for here and
        // again inside connect.
        if (takeStep(SocketInitialized))
            connect(host, port, negotiator->getOptions());
        if (takeStep(Authenticated))
            authenticateWithin(host, port, negotiator);
    } catch (...) {
        m_setupDeadline = nullptr;
        if (deadline.expired())
            ClientLogManager::logSetupTimeout(host, deadline.bound());
        throw;
    }
    m_setupDeadline = nullptr;
}

void CS_Connection::authenticateWithin(wchar_t const* host, int port,
                                       CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator)
{
    CS_SetupDeadline& deadline = *m_setupDeadline;
    // The socket can be watched only now, since it doesn't exist before createSocket.
    // m_setupDeadline must be set, which connectWithin sees to.
    deadline.watch(m_socket.get());
    try {
        authenticate(host, port, negotiator);
    } catch (...) {
        // Once the deadline has expired, whatever authenticate threw is reported as a time-out,
        // because the error it saw may be a mere consequence. Before that, the exception passes
        // unchanged.
        if (!deadline.expired())
            throw;
        CS_ComponentServer::setLastError(25);
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::SocketFailure, L"%hs",
                                 "Connection set-up timed out");
        corvane::throwRecorded(monitor);
    }
}

// Takes the three socket steps in order, skipping those already done, and turns stream exceptions
// into a last error and a recorded situation. Except for WouldBlock, each failure ends with the
// socket closed and throwRecorded.
void CS_Connection::connect(wchar_t const* host, int port, Options options)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    try {
        if (takeStep(SocketCreated))
            createSocket(host, port, options);
        if (takeStep(Established))
            waitForConnection();
        if (takeStep(SocketInitialized))
            initializeSocket(host, port, options);
        return;
    } catch (UnknownHostException& e) {
        // The last error tells the cases apart: 24 for an unknown host, 26 for a reset by the
        // peer, 31 for an unreachable host, 25 for other socket and stream failures.
        CS_ComponentServer::setLastError(24);
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::HostUnknown, L"%hs",
                                 messageOf(e));
    } catch (SocketException& e) {
        // The reason is carried only by the text, which must match exactly; any other wording
        // counts as a general socket failure.
        if (std::strcmp(messageOf(e), "Connection reset by peer") == 0) {
            CS_ComponentServer::setLastError(26);
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ConnectionReset, nullptr);
        } else {
            CS_ComponentServer::setLastError(25);
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::SocketFailure, L"%hs",
                                     messageOf(e));
        }
    } catch (IOException& e) {
        // Searched for as a part of the message, since the token may stand inside a longer text.
        if (std::strstr(messageOf(e), "EHOSTUNREACH") != nullptr) {
            CS_ComponentServer::setLastError(31);
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ConnectFailed, L"%hs",
                                     messageOf(e));
        } else {
            CS_ComponentServer::setLastError(25);
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::StreamFailure, L"%hs",
                                     messageOf(e));
        }
    } catch (CS_Exception& e) {
        if (isWouldBlock(e))
            throw;
        monitor = e.record(corvane::RecordError, FrameworkModule, monitor);
    } catch (corvane::Exception& e) {
        if (isWouldBlock(e))
            throw;
    } catch (...) {
        monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure, nullptr);
    }
    // There is no socket yet if the host was refused or the Socket constructor threw. A failing
    // close is recorded and doesn't keep the method from throwing below.
    if (m_socket) {
        try {
            m_socket->close();
        } catch (...) {
            corvane::recordCaughtFailure(monitor);
        }
    }
    monitor->recordSituation(corvane::TraceDetail, FrameworkModule,
                             L"Stack Trace: CS_Connection::connect (host = %ls, port = %d)", shown(host), port);
    corvane::throwRecorded(monitor);
}

void CS_Connection::createSocket(wchar_t const* host, int port, Options options)
{
    // An earlier socket is set aside, not deleted: authenticate gave its streams to a handler.
    // Ownership passes to m_oldSockets.
    if (m_socket) {
        Socket* old = m_socket.release();
        m_oldSockets->add(old, old);
    }
    m_role = Connecting;
    ClientLogManager::logConnectionAttempt(host, port, options);
    char name[HostBufferSize];
    char const* narrow = nullptr;
    if (host != nullptr && *host != 0) {
        // The first call only measures. With -1 the count includes the closing null, so "db1"
        // needs 4 bytes, and a result equal to HostBufferSize still fits.
        int needed = WideCharToMultiByte(0, 0, host, -1, nullptr, 0);
        if (needed > HostBufferSize)
            corvane::throwCode(corvane::msg::ArgumentTooLong, getProgramMonitor());
        if (needed <= 0 || WideCharToMultiByte(0, 0, host, -1, name, HostBufferSize) <= 0)
            corvane::throwCode(corvane::msg::UnexpectedFailure, getProgramMonitor());
        narrow = name;
    }
    if ((options & corvane::ProtocolNegotiator::kSocketTransport) == 0)
        corvane::throwCode(corvane::msg::NoSocketTransport, getProgramMonitor());
    // Taken just before the socket is made, so the time already spent is counted against the
    // connect.
    unsigned int const bound = m_setupDeadline != nullptr ? m_setupDeadline->remaining() : CS_SetupDeadline::Unbounded;
    m_socket = std::make_unique<Socket>(narrow, port, nullptr, bound);
    // Marked only after the constructor has returned; a throw leaves the step open for the next
    // attempt.
    m_connectSteps |= SocketCreated;
}

void CS_Connection::waitForConnection()
{
    // On a repeated connect SocketCreated is already marked, so the set-up resumes at this check
    // instead of dialling again.
    if (!m_socket || !m_socket->isSocketOpen())
        throw corvane::Exception(corvane::msg::WouldBlock, nullptr);
    m_connectSteps |= Established;
}

void CS_Connection::initializeSocket(wchar_t const* host, int port, Options options)
{
    if (!initializeSocket(m_socket.get()))
        getProgramMonitor()->respondToSituation(corvane::RecordError, FrameworkModule, corvane::msg::NotConnected,
                                                nullptr);
    ClientLogManager::logConnectionInfo(host, port, options);
    // From here on reconnect() has an open connection to close first.
    m_closed = false;
    m_connectSteps |= SocketInitialized;
}

bool CS_Connection::initializeSocket(Socket* socket)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    bool ok = true;
    // Each option is tried on its own: a failure is recorded and turns the result false, but the
    // next option is still set.
    auto setOption = [&](int situation, auto&& set) {
        try {
            set();
        } catch (::Exception&) {
            monitor->recordSituation(corvane::RecordError, FrameworkModule, situation, nullptr);
            ok = false;
        } catch (...) {
            monitor->recordSituation(corvane::RecordUnexpected, FrameworkModule, corvane::msg::UnexpectedFailure,
                                     nullptr);
            ok = false;
        }
    };
    if (socket == nullptr) {
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::MissingObject, nullptr);
        return false;
    }
    // Without this, small messages could be held back by the system to be sent together.
    setOption(corvane::msg::NoDelayNotSet, [&] { socket->setTcpNoDelay(true); });
    setOption(corvane::msg::LingerNotSet, [&] { socket->setSoLinger(true, LingerSeconds); });
    return ok;
}

void CS_Connection::acceptSocket(Socket* socket)
{
    // Takes ownership at once, so that the checks below can throw without leaking the caller's
    // socket.
    std::unique_ptr<Socket> accepted(socket);
    if (!accepted)
        corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
    // Only a fresh connection may take an accepted socket; one with a socket or handler is
    // refused.
    if (m_socket || m_handler)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    m_role = Accepting;
    m_socket = std::move(accepted);
    // Registered before negotiation, so that duplicateAccepting can find the connection by id and
    // wait for it to come up.
    enterRegistry();
    if (!initializeSocket(m_socket.get()))
        getProgramMonitor()->respondToSituation(corvane::RecordError, FrameworkModule, corvane::msg::NotConnected,
                                                nullptr);
    m_closed = false;
    // An accepted socket never goes through connect(), so its three steps are marked together and
    // only authentication remains.
    m_connectSteps |= SocketCreated | Established | SocketInitialized;
}

bool CS_Connection::setConnectionParameters(wchar_t const* host, int port)
{
    try {
        // The copy is finished before the members change, so a failed allocation leaves the old
        // host and port. A null host clears m_host, and reconnect() then refuses.
        std::unique_ptr<wchar_t[]> copy;
        if (host != nullptr) {
            size_t length = std::wcslen(host);
            copy.reset(new wchar_t[length + 1]);
            // One more than the length, to take the closing null along: 4 characters for "db1".
            std::wmemcpy(copy.get(), host, length + 1);
        }
        m_host = std::move(copy);
        m_port = port;
        return true;
    } catch (...) {
        getProgramMonitor()->recordSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::UnexpectedFailure,
                                             nullptr);
        return false;
    }
}

void CS_Connection::authenticate(wchar_t const* host, int port, CS_RCPtr<corvane::ProtocolNegotiator*> const& negotiator)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    try {
        if (!negotiator)
            corvane::throwCode(corvane::msg::MissingArgument, monitor);
        // Only the first authentication stores host, port and negotiator. A reconnect finds
        // m_negotiator set and keeps the stored values.
        if (!m_negotiator) {
            if (!m_socket || m_handler)
                corvane::throwCode(corvane::msg::MissingObject, monitor);
            if (!setConnectionParameters(host, port))
                corvane::Logger::Default::logError(L"Failed to set connection parameters.");
            m_negotiator = negotiator;
        }
        m_handler = negotiator->negotiateProtocol(this, m_socket->getInputStream(), m_socket->getOutputStream(),
                                                  nullptr, nullptr);
        if (!m_handler)
            corvane::throwCode(corvane::msg::MissingObject, monitor);
        // The accepting side of a duplicate waits for this: the connection is up.
        if (m_role == Accepting)
            m_acceptedSignal->set();
        startReadingThread();
        CS_ConnectionListener* listener = nullptr;
        {
            // The listener is read under the lock but called outside it, so that the callback
            // doesn't run with m_mutex held.
            Synchronized lock(m_mutex);
            listener = m_listener;
        }
        if (listener != nullptr)
            listener->connectionInitialized(CS_RCPtr<CS_Connection*>(this));
        // Marked last: if the listener throws, the step stays open and the clean-up below stops
        // the thread and drops the handler.
        m_connectSteps |= Authenticated;
        return;
    } catch (corvane::Exception& e) {
        if (isWouldBlock(e))
            throw;
        if (CS_Exception* framework = dynamic_cast<CS_Exception*>(&e))
            monitor = framework->record(corvane::RecordError, FrameworkModule, monitor);
    } catch (...) {
        monitor = corvane::recordCaughtFailure(monitor);
    }
    monitor->recordSituation(corvane::TraceDetail, FrameworkModule,
                             L"Stack Trace: CS_Connection::authenticate (host = %ls, port = %d)", shown(host), port);
    // A reading thread already started must not run on without the handler.
    if (CS_RCPtr<CS_ConnectionThread*> thread = m_readingThread) {
        m_readingThread.reset();
        thread->stop(0);
    }
    dropHandler();
    // With the negotiator cleared, the next authenticate takes the first-time branch again, which
    // also demands that no handler is left.
    m_negotiator.reset();
    corvane::throwRecorded(monitor);
}

// The handler's channel holds the connection; released, the handler lets go of it.
void CS_Connection::dropHandler()
{
    // The member is emptied before the handler is released, so a call that comes back here during
    // the release finds nothing to do.
    CS_RCPtr<corvane::ProtocolHandler*> handler = m_handler;
    m_handler.reset();
    if (handler)
        handler->release();
}

void CS_Connection::startReadingThread()
{
    CS_RCPtr<CS_ConnectionThread*> thread(new CS_ConnectionThread(this));
    // Stored before the start, so that the thread can already be found and stopped while it is
    // coming up.
    m_readingThread = thread;
    thread->start();
    // The connection is up in duplex mode once this returns, as its users expect.
    m_duplexSignal->wait(ModeLockWait);
}

bool CS_Connection::stopReadingThread()
{
    // The mode must not change between the test for Duplex and the stop. False means the lock
    // wasn't obtained and nothing was touched.
    ModeLock lock(*this, ModeLockWait);
    if (!lock.held()) {
        logWarning(L"Failed to lock the connection mode while stopping the connection's thread (Error: %d).",
                   lock.result());
        return false;
    }
    // In another mode there is nothing to stop, and the result is still true. In Duplex the member
    // is cleared before the stop, as in authenticate's clean-up.
    if (lock.mode() == Duplex) {
        CS_RCPtr<CS_ConnectionThread*> thread = m_readingThread;
        m_readingThread.reset();
        if (thread)
            thread->stop(0);
    }
    return true;
}
