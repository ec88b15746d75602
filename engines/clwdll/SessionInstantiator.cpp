/*
 * Takes a client session from connecting to teardown as a chain of steps, each marked by a state
 * bit once it has succeeded. run() skips the steps already marked and then blocks on the close
 * signal, which connectionEnded() sets. A wait that times out keeps the bits and the parts for a
 * later run(), while a closed session or an exception leads to closeConnectionToHost(), which
 * clears them. The default program monitor is shared state, replaced while connected and put back
 * at teardown. The same object also makes and deletes the Session_c components that
 * createSession() asks for.
 */
#include "clwdll/SessionInstantiator.h"

#include "clwdll/Pinger_c.h"
#include "clwdll/SecurityCourierSlot.h"
#include "clwdll/SessionCaption.h"
#include "clwdll/Session_c.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/bridge/CS_BridgeRouter.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ProgramMonitor_c.h"
#include "cs/connection/CS_Connection.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/ClientLogManager.h"
#include "cs/runtime/Exception.h"
#include "cs/runtime/Logger.h"
#include "pbr/VRpbr.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Any state bit outside these makes the state invalid.
constexpr std::uint32_t KnownStateBits = 0x77;
constexpr unsigned int NegotiatorOptions = 0x3a00;
constexpr unsigned int CompressionOption = 0x1;
constexpr unsigned int PingerOption = 0x2;
constexpr unsigned int WaitTimedOut = 258;
constexpr unsigned int AllMonitorFlags = 15;

} // namespace

SessionInstantiator::SessionInstantiator() : CS_Class(CS_Version(4, 0, 9, 0))
{
    // Saved before a run can replace the default, so that closeConnectionToHost() can put it back.
    m_savedDefaultMonitor = CS_ProgramMonitor::getDefaultMonitor();
    initializeMemberVars();
    // Made once for the life of the object: initializeMemberVars() leaves it alone, and each
    // negotiator gets only a raw pointer to it.
    m_courier = makeSecurityMsgCourier();
}

SessionInstantiator::~SessionInstantiator()
{
    // Must come first: it needs m_connection and m_monitor, which initializeMemberVars() drops
    // without destroying the connection.
    closeConnectionToHost();
    initializeMemberVars();
}

void SessionInstantiator::initializeMemberVars()
{
    m_closeSignal.reset();
    m_monitor.reset();
    m_pinger.reset();
    m_negotiator.reset();
    m_connection.reset();
    m_session.reset();
    m_state = 0;
    m_host = UTL_String("");
    m_port = 0;
    m_compression = true;
    m_argv = nullptr;
    m_argc = 0;
    m_info = nullptr;
    m_quietClose = false;
    m_timeout = NoTimeLimit;
}

void SessionInstantiator::logLine(const char* format, ...)
{
    if (ClientLogManager::getManager() == nullptr)
        return;
    // vsnprintf cuts longer text to 1023 characters plus the terminator.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ClientLogManager::logMessage(line);
}

std::uint64_t SessionInstantiator::run(const char* host, int port, bool compression, char** argv, int argc,
                                       tagSC_ClientConnectInfo* info, bool quietClose, unsigned int timeout)
{
    try {
        // The defined flags add up to 0x37 and pass the mask 0x77; a stray 0x08 or 0x80 throws,
        // which tears down and returns 0.
        if (m_state & ~KnownStateBits)
            throw corvane::Exception(L"Client state is invalid.");
        // Only a fresh start takes the arguments. A resumed run goes on with the stored ones, the
        // timeout included, whatever it is passed.
        if (m_state == 0)
            initialize(host, port, compression, argv, argc, info, quietClose, timeout);
        if (!(m_state & Connected))
            connectToHost();
        if (!(m_state & MonitorMade))
            createProgramMonitor();
        if (!(m_state & SessionMade))
            createSession();
        const std::uint64_t result = (m_state & SessionClosed) ? 0 : waitForSessionToClose(m_timeout);
        // The status has been fetched by now, which matters because the teardown drops m_session.
        // After a timeout the bit is missing and everything stays up.
        if (m_state & SessionClosed)
            closeConnectionToHost();
        return result;
    } catch (...) {
        // Every failure tears down (a connect that would block included: it is a failure here),
        // so the next run starts from scratch and the session thread can always go on.
        closeConnectionToHost();
        corvane::Logger::Default::logError(L"An error occurred in SessionInstantiator::run ()");
        return 0;
    }
}

void SessionInstantiator::initialize(const char* host, int port, bool compression, char** argv, int argc,
                                     tagSC_ClientConnectInfo* info, bool quietClose, unsigned int timeout)
{
    initializeMemberVars();
    m_host = UTL_String(host != nullptr ? host : "");
    m_port = port;
    m_compression = compression;
    m_argv = argv;
    m_argc = argc;
    m_info = info;
    m_quietClose = quietClose;
    m_timeout = timeout;
    logLine("SessionInstantiator::openConnection: host = %s.\n", m_host.c_str());
    if (CS_ComponentServer::getServer() == nullptr)
        throw CS_Exception(static_cast<int>(corvane::msg::MissingObject));
    logLine("Creating the tunneling mechanism for the connection to the host.\n");
    m_connection = CS_Connection::create();
    if (m_connection.isNull())
        throw CS_Exception(static_cast<int>(corvane::msg::ConnectionNotMade));
    m_connection->initialize();
    logLine("Created the security message courier.\n");
    // With compression the options are 0x3a00 | 0x1 = 0x3a01, without it 0x3a00.
    const unsigned int options = NegotiatorOptions | (compression ? CompressionOption : 0);
    m_negotiator = new corvane::QVPClientNegotiator(corvane::ProtocolNegotiator::Options(options), m_courier.get());
    if (m_negotiator.isNull())
        throw corvane::Exception(L"Failed to create protocol negotiator");
    // Set last, so the flag stands for a connection and a negotiator that both exist.
    m_state = Initialised;
}

void SessionInstantiator::connectToHost()
{
    m_connection->connect(m_host.w_str(), m_port, m_negotiator);
    logLine("Creating the splash screen.\n");
    m_state |= Connected;
}

void SessionInstantiator::createProgramMonitor()
{
    logLine("Initializing the program monitor.\n");
    CS_RCPtr<CS_ClassFactory*> factory =
        m_connection->getClassFactory(CS_ProgramMonitor_c::m_className, CS_ProgramMonitor_c::m_peerClassName, true);
    if (factory.isNull())
        throw corvane::Exception(L"Failed to create program monitor factory.");
    CS_RCPtr<CS_Component*> product = factory->newInstance(0);
    auto* monitor = dynamic_cast<CS_ProgramMonitor*>(product.get());
    if (monitor == nullptr)
        throw corvane::Exception(L"Failed to create program monitor.");
    // Stored before the default monitor is replaced: closeConnectionToHost() takes a set m_monitor
    // as the sign that the default must be restored, so a throw further down is covered too.
    m_monitor = monitor;
    m_connection->setProgramMonitor(m_monitor, CS_Component::ExecuteRemotely);
    CS_ProgramMonitor::setDefaultMonitor(m_monitor);
    m_monitor->reset();
    m_monitor->setLastError(0);
    CS_ProgramMonitor::setEnabledFlags(AllMonitorFlags);
    m_state |= MonitorMade;
}

void SessionInstantiator::createSession()
{
    const bool relayed = m_info != nullptr && m_info->bridgeTarget.has_value();
    // With a bridge target the peer class is the router, otherwise a plain bridge. The local class
    // is CS_Bridge in both cases, so the cast below serves both.
    CS_RCPtr<CS_ClassFactory*> bridgeFactory =
        m_connection->getClassFactory(CS_Bridge::m_className, relayed ? CS_BridgeRouter::m_className : CS_Bridge::m_className, true);
    if (bridgeFactory.isNull()) {
        CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(true);
        logLine("Failed to preload Bridge class factory.\n");
        throw corvane::Exception(L"Failed to preload Bridge class factory.");
    }
    CS_RCPtr<CS_Component*> bridgeProduct = bridgeFactory->newInstance(0);
    auto* bridge = dynamic_cast<CS_Bridge*>(bridgeProduct.get());
    if (bridge == nullptr)
        throw corvane::Exception(L"Failed to create the bridge.");
    // The target is reached on the same port as the host, and before the bridge is asked for the
    // pinger and session factories.
    if (relayed)
        bridge->connect(UTL_String(m_info->bridgeTarget->c_str()), m_port);

    CS_RCPtr<corvane::ProtocolHandler*> handler = m_connection->getProtocolHandler();
    // Looks at the options of the connection's handler, not those offered in initialize(): 0x3a03
    // starts a pinger, 0x3a01 does not, and neither does a missing handler.
    if (!handler.isNull() && (static_cast<unsigned int>(handler->getOptions()) & PingerOption)) {
        CS_RCPtr<CS_ClassFactory*> pingerFactory = bridge->getClassFactory(Pinger_c::m_className, Pinger_c::m_peerClassName, true);
        if (pingerFactory.isNull())
            throw corvane::Exception(L"Failed to create the pinger's class factory.");
        logLine("Creating and starting the pinger.\n");
        CS_RCPtr<CS_Component*> pingerProduct = pingerFactory->newInstance(0);
        auto* pinger = dynamic_cast<Pinger_c*>(pingerProduct.get());
        if (pinger == nullptr)
            throw corvane::Exception(L"Failed to create the pinger.");
        // Stored before the start, so that the teardown finds it and stops it if a later step
        // throws.
        m_pinger = pinger;
        pinger->start(true);
    }

    CS_RCPtr<CS_ClassFactory*> sessionFactory = bridge->getClassFactory(Session_c::m_className, Session_c::m_peerClassName, true);
    if (sessionFactory.isNull())
        throw corvane::Exception(L"Failed to create session class factory.");
    CS_RCPtr<CS_Component*> sessionProduct = sessionFactory->newInstance(0);
    auto* session = dynamic_cast<Session_c*>(sessionProduct.get());
    if (session == nullptr)
        throw corvane::Exception(L"Failed to create session component.");
    m_session = session;
    // Registered before init(), so that a connection that ends during the set-up already reaches
    // connectionEnded().
    m_connection->selectListener(this);
    session->CreateBaseWindow(m_argv, m_argc, sessionCaption(VRpbr::getProductBrander(0)));
    logLine("Initializing the client session.\n");
    if (!session->init(m_info, m_host.w_str(), m_compression, m_quietClose))
        throw corvane::Exception(L"Failed to initialize session component.");
    logLine("Completed client initialization.\n");
    m_state |= SessionMade;
}

std::uint64_t SessionInstantiator::waitForSessionToClose(unsigned int ms)
{
    // The limit holds for each of the up to three waits, not for their sum: with ms = 1000 the
    // call can take about three seconds.
    const unsigned int waited = m_closeSignal.wait(ms);
    if (waited == WaitTimedOut)
        return CloseWaitTimedOut;
    if (waited != 0)
        throw corvane::Exception(L"Failed to wait for session to close (Error ID: %d).", static_cast<int>(waited));
    if (!m_pinger.isNull()) {
        logLine("Stopping the pinger.\n");
        const int stopped = m_pinger->stop(ms);
        if (stopped == static_cast<int>(WaitTimedOut))
            return EndWaitTimedOut;
        // Dropped once stopped, so a run that comes back after the channel processors timed out
        // skips this block.
        m_pinger.reset();
        if (stopped != 0)
            corvane::Logger::Default::logError(L"Failed to wait for pinger to close.");
    }
    const int processors = m_session->waitForChannelProcessors(ms);
    if (processors == static_cast<int>(WaitTimedOut))
        return EndWaitTimedOut;
    if (processors != 0) {
        corvane::Logger::Default::logError(L"Failed to wait for channel processors to close.");
        return 0;
    }
    // Reset only when all the waits are through; a return with EndWaitTimedOut leaves the signal
    // alone for the next run.
    m_closeSignal.reset();
    const std::uint64_t status = m_session->getStatus();
    logLine("Received the close signal with session status code %lu.\n", static_cast<unsigned long>(status));
    m_state |= SessionClosed;
    return status;
}

void SessionInstantiator::closeConnectionToHost()
{
    CS_RCPtr<CS_Connection*> connection = m_connection;
    // The member is emptied before the destroy, so a second call finds nothing to destroy and
    // connectionEnded() no longer matches this connection.
    m_connection.reset();
    if (!connection.isNull()) {
        connection->selectListener(nullptr);
        try {
            CS_Connection::destroy(connection, true);
        } catch (...) {
            // Swallowed so that the rest of the teardown still runs; the destructor and run()'s
            // catch block both rely on this call not throwing.
            corvane::Logger::Default::logError(L"Failed to destroy the connection to the host.");
        }
    }
    // After an orderly end m_pinger is already null. One still set belongs to an attempt that
    // broke off, and gets a limit of 0.
    if (!m_pinger.isNull())
        m_pinger->stop(0);
    // Only an attempt that made a monitor replaced the default one; an instance that never made
    // one (the registered class, deleted after the framework's end) leaves the default alone.
    const bool monitorMade = !m_monitor.isNull();
    m_monitor.reset();
    m_pinger.reset();
    m_session.reset();
    if (monitorMade)
        CS_ProgramMonitor::setDefaultMonitor(m_savedDefaultMonitor);
    m_state = 0;
}

CS_Component* SessionInstantiator::newInstance()
{
    // A failed construction becomes null instead of an exception; createSession() throws its own
    // when it finds no session.
    try {
        return new Session_c();
    } catch (...) {
        return nullptr;
    }
}

bool SessionInstantiator::release(CS_Component* component)
{
    delete component;
    return true;
}

void SessionInstantiator::connectionEnded(CS_RCPtr<CS_Connection*> const& connection)
{
    // An end reported for another connection, or after the teardown emptied m_connection, does not
    // wake the wait.
    if (!connection.isNull() && connection.get() == m_connection.get())
        m_closeSignal.set();
}
