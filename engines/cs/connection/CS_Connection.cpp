/*
 * Keeps the process-wide registry of connections and the resources of each one: its sockets,
 * protocol handler, reading thread, listeners and mode. startup has to run before the first
 * connection is made, since the constructor draws the local id from the registry's id manager.
 * enterRegistry then lets lookup find the connection, and the map's reference keeps it alive at
 * least until leaveRegistry or shutdown drops the entry. Channels come from the protocol handler,
 * and mode changes go through ModeLock. Static objects at the end hand the class, the registry's
 * start and stop and the connection actions to the component model.
 */
#include "cs/connection/CS_Connection.h"

#include <new>

#include "Streams/Socket.h"
#include "Streams/VL_InetAddress.h"
#include "cs/component/CS_BuiltInClasses.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ConnectionActions.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ServerFacilities.h"
#include "cs/connection/CS_ConnectionThread.h"
#include "cs/connection/ProtocolHandler.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Signal.h"
#include "jutl/Synchronized.h"
#include "jutl/TimedMutex.h"

using corvane::FrameworkModule;

wchar_t const* const CS_Connection::m_className = L"Corvane::ComponentServer::CS_Connection";

namespace {

using ConnectionMap = TObjectMap<unsigned long, CS_RCPtr<CS_Connection*>>;

// The registry: the id manager of local connection ids and the connections by local id, each
// entry holding one reference. Made by startup, removed by shutdown, under this lock.
Mutex& registryLock()
{
    // Never deleted, so a connection destroyed while the process exits can still take it in
    // giveIdBack.
    static Mutex* const lock = new Mutex();
    return *lock;
}
CS_IdManager* g_connectionIds = nullptr;
ConnectionMap* g_connections = nullptr;

// Returns a local id to the registry's id manager, when it still exists.
void giveIdBack(unsigned int id)
{
    Synchronized lock(registryLock());
    if (g_connectionIds != nullptr && id != CS_Connection::INVALID_CONNECTION_ID)
        g_connectionIds->releaseId(id);
}

}  // namespace

// ---- registry ----

bool CS_Connection::startup()
{
    Synchronized lock(registryLock());
    try {
        if (g_connectionIds == nullptr)
            g_connectionIds = new CS_IdManager();
        if (g_connections == nullptr)
            g_connections = new ConnectionMap(30);
        return true;
    } catch (...) {
        corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor());
        delete g_connections;
        g_connections = nullptr;
        delete g_connectionIds;
        g_connectionIds = nullptr;
        return false;
    }
}

bool CS_Connection::shutdown()
{
    ConnectionMap* connections = nullptr;
    {
        Synchronized lock(registryLock());
        // Taken out under the lock but deleted after it: a destroyed connection calls giveIdBack,
        // which takes the same lock and by then finds no id manager, so its id is not returned.
        connections = g_connections;
        g_connections = nullptr;
        delete g_connectionIds;
        g_connectionIds = nullptr;
    }
    // Connections that are still registered may be destroyed here, outside the lock.
    delete connections;
    return true;
}

bool CS_Connection::lookup(unsigned int localId, CS_RCPtr<CS_Connection*>& result)
{
    Synchronized lock(registryLock());
    // The reference is counted into result under the lock, so leaveRegistry on another thread
    // cannot destroy the connection between the find and the copy. An empty entry counts as not
    // found.
    return g_connections != nullptr && g_connections->lookup(localId, &result) && result;
}

void CS_Connection::setSocketImplFactory() {}

void CS_Connection::enterRegistry()
{
    bool added = false;
    {
        Synchronized lock(registryLock());
        added = g_connections != nullptr && g_connections->add(m_localId, CS_RCPtr<CS_Connection*>(this));
    }
    if (!added)
        logWarning(static_cast<unsigned int>(corvane::msg::RegistryRefused), nullptr);
}

void CS_Connection::leaveRegistry()
{
    CS_RCPtr<CS_Connection*> entry;
    {
        Synchronized lock(registryLock());
        if (g_connections == nullptr)
            return;
        // Goes out of scope before the lock is given up, but it is not the last reference: the map
        // still holds one, or entry does.
        CS_RCPtr<CS_Connection*> found;
        if (!g_connections->lookup(m_localId, &found) || !(found == this))
            return;
        g_connections->remove(m_localId, &entry);
    }
    // The entry's reference is dropped here, outside the registry's lock.
}

// ---- creation ----

CS_Connection* CS_Connection::makeConnection()
{
    CS_Connection* connection = new (std::nothrow) CS_Connection();
    if (connection == nullptr)
        corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
    try {
        connection->onCreate(CS_RCPtr<CS_Component*>(), 0, m_className, m_className, nullptr);
        connection->initialize();
    } catch (...) {
        // A connection that fails half way is not yet in any caller's hands, so it is deleted
        // here; its destructor gives the local id back.
        delete connection;
        throw;
    }
    return connection;
}

CS_RCPtr<CS_Connection*> CS_Connection::create()
{
    try {
        return CS_RCPtr<CS_Connection*>(makeConnection());
    } catch (...) {
        corvane::rethrowWithTrace(CS_ProgramMonitor::getDefaultMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_Connection::create()");
    }
}

CS_Connection::CS_Connection()
{
    try {
        m_channelListeners = std::make_unique<TObjectMap<unsigned long, CS_ChannelListener*>>(10);
        m_closeLock = std::make_unique<Mutex>();
        m_acceptedSignal = std::make_unique<Signal>();
        m_oldSockets = std::make_unique<TObjectMap<Socket*, Socket*>>(20);
        m_duplexSignal = std::make_unique<Signal>();
        m_modeLock = std::make_unique<TimedMutex>();
        {
            Synchronized lock(registryLock());
            if (g_connectionIds == nullptr)
                corvane::throwCode(corvane::msg::MissingObject, CS_ProgramMonitor::getDefaultMonitor());
            m_localId = g_connectionIds->createId();
        }
        if (m_localId == INVALID_CONNECTION_ID)
            corvane::throwCode(corvane::msg::NoSuchId, CS_ProgramMonitor::getDefaultMonitor());
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        try {
            throw;
        } catch (std::bad_alloc&) {
            CS_Exception allocation(corvane::msg::OutOfMemory, &monitor);
            monitor = allocation.record(corvane::RecordError, FrameworkModule, monitor);
        } catch (...) {
            monitor = corvane::recordCaughtFailure(monitor);
        }
        monitor->recordSituation(corvane::TraceDetail, FrameworkModule,
                                 L"An error occurred in CS_Connection::CS_Connection ()");
        monitor->respondToSituation(true);
        // C++ runs no destructor for an object whose constructor throws, so the id has to be
        // returned here.
        giveIdBack(m_localId);
        m_localId = INVALID_CONNECTION_ID;
        corvane::throwRecorded(monitor);
    }
}

CS_Connection::~CS_Connection()
{
    try {
        // Cleared first, so that nothing which happens during the teardown reaches a listener
        // through m_listener.
        m_listener = nullptr;
        m_disconnectOption = 1;
        m_released = true;
        m_channelListeners.reset();
        // The handler, negotiator and reading thread are let go ahead of closeSockets, so whatever
        // their teardown does with a socket still finds the object undeleted.
        m_handler.reset();
        m_negotiator.reset();
        m_readingThread.reset();
        closeSockets();
        m_closed = true;
        m_host.reset();
        m_port = 0;
        giveIdBack(m_localId);
        m_localId = INVALID_CONNECTION_ID;
        m_acceptedSignal.reset();
        m_role = NoRole;
    } catch (...) {
        // An exception that left the destructor would end the process, so it is recorded and
        // answered here.
        corvane::recordWithTrace(CS_ProgramMonitor::getDefaultMonitor(), corvane::TraceEntry,
                                 L"Stack Trace: CS_Connection::~CS_Connection ()")
            ->respondToSituation(true);
    }
}

// The current socket and every replaced one, closed when open and deleted.
void CS_Connection::closeSockets()
{
    // A close that fails is recorded and the socket deleted all the same, so one bad socket does
    // not keep the others from being closed.
    auto closeQuietly = [this](Socket* socket) {
        try {
            if (socket->isSocketOpen())
                socket->close();
        } catch (...) {
            corvane::recordCaughtFailure(getProgramMonitor());
        }
        delete socket;
    };
    if (m_socket)
        closeQuietly(m_socket.release());
    if (m_oldSockets) {
        TObjectMap<Socket*, Socket*>::IdIterator sockets(m_oldSockets.get());
        for (Socket* socket = nullptr; sockets.next(&socket);)
            closeQuietly(socket);
        // Drops the pointers just deleted; without it a second call would delete them again.
        m_oldSockets->clear();
    }
}

// ---- identity ----

CS_RCPtr<corvane::ProtocolHandler*> CS_Connection::getProtocolHandler() const
{
    return m_handler;
}

CS_RCPtr<CS_ConnectionThread*> CS_Connection::getReadingThread() const
{
    return m_readingThread;
}

bool CS_Connection::getProtocolOptions(Options& options) const
{
    // The local reference keeps the handler alive through the call if m_handler is reset
    // meanwhile; options stays as it was when there is no handler.
    CS_RCPtr<corvane::ProtocolHandler*> handler = m_handler;
    if (!handler)
        return false;
    options = handler->getOptions();
    return true;
}

// Without a socket the descriptor and ports read 0 and the addresses come back as default or empty
// values, so these getters may be called before a socket is set.
int CS_Connection::toDescriptor() const
{
    return m_socket ? m_socket->getDescriptor() : 0;
}

VL_InetAddress CS_Connection::getHostInetAddress() const
{
    return m_socket ? m_socket->getLocalAddress() : VL_InetAddress();
}

UTL_String CS_Connection::getHostAddressString() const
{
    return m_socket ? getHostInetAddress().getHostAddressString() : UTL_String(L"");
}

unsigned short CS_Connection::getHostPort() const
{
    return m_socket ? static_cast<unsigned short>(m_socket->getLocalPort()) : 0;
}

VL_InetAddress CS_Connection::getPeerInetAddress() const
{
    return m_socket ? m_socket->getInetAddress() : VL_InetAddress();
}

UTL_String CS_Connection::getPeerAddressString() const
{
    return m_socket ? getPeerInetAddress().getHostAddressString() : UTL_String(L"");
}

unsigned short CS_Connection::getPeerPort() const
{
    return m_socket ? static_cast<unsigned short>(m_socket->getPort()) : 0;
}

// ---- mode ----

CS_Connection::Mode CS_Connection::getMode() const
{
    // The signal is the mode: set means Duplex, reset means Simplex. A wait of 0 tests it without
    // blocking.
    return m_duplexSignal->wait(0) == WAIT_OBJECT_0 ? Duplex : Simplex;
}

unsigned int CS_Connection::lockMode(Mode& mode, unsigned int ms)
{
    mode = NoMode;
    unsigned int result = m_modeLock->lock(ms);
    // Read once the lock is held; switchMode needs the same lock, so the mode stays put until
    // unlockMode. When the lock is not obtained, mode remains NoMode.
    if (result == 0)
        mode = getMode();
    return result;
}

void CS_Connection::unlockMode()
{
    m_modeLock->unlock();
}

// lockMode fills m_mode while m_result is being initialised, and m_held is worked out from
// m_result, so the members have to be declared in the order m_mode, m_result, m_held.
CS_Connection::ModeLock::ModeLock(CS_Connection& connection, unsigned int ms)
    : m_connection(connection), m_result(connection.lockMode(m_mode, ms)), m_held(m_result == 0)
{
}

void CS_Connection::ModeLock::unlock()
{
    if (!m_held)
        return;
    m_held = false;
    m_connection.unlockMode();
}

void CS_Connection::notifyReadingThreadStarted()
{
    switchMode(Duplex, L"Failed to enable the connection's duplex mode.");
}

void CS_Connection::notifyReadingThreadStopped()
{
    switchMode(Simplex, L"Failed to disable the connection's duplex mode.");
}

// The mode changes under the mode lock, so that no waiter sees it change.
void CS_Connection::switchMode(Mode to, wchar_t const* failure)
{
    try {
        ModeLock lock(*this, ModeLockWait);
        if (!lock.held())
            throw corvane::Exception(L"Failed to acquire the connection's mode lock (Error: %d).", lock.result());
        // A switch to the mode already in force counts as a failure: a second
        // notifyReadingThreadStarted in a row is recorded as MissingObject and the connection
        // stays Duplex.
        if (lock.mode() == to)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (to == Duplex)
            m_duplexSignal->set();
        else
            m_duplexSignal->reset();
    } catch (...) {
        // The caller is not told: a failed switch is recorded and logged, not thrown.
        corvane::recordCaughtFailure(getProgramMonitor());
        logDebug(failure);
    }
}

// ---- listeners and channels ----

CS_ConnectionListener* CS_Connection::selectListener(CS_ConnectionListener* listener)
{
    Synchronized lock(m_mutex);
    CS_ConnectionListener* previous = m_listener;
    m_listener = listener;
    return previous;
}

bool CS_Connection::addListener(int id, CS_ChannelListener* listener)
{
    // Ids start at 1. A negative id must not reach the cast below, which would turn -1 into the
    // largest unsigned long.
    if (id <= 0 || listener == nullptr)
        return false;
    return m_channelListeners->add(static_cast<unsigned long>(id), listener);
}

bool CS_Connection::lookupListener(int id, CS_ChannelListener** listener)
{
    if (id <= 0 || listener == nullptr)
        return false;
    return m_channelListeners->lookup(static_cast<unsigned long>(id), listener);
}

bool CS_Connection::removeListener(int id, CS_ChannelListener** listener)
{
    if (id <= 0 || listener == nullptr)
        return false;
    return m_channelListeners->remove(static_cast<unsigned long>(id), listener);
}

// Passing the close lock makes a caller wait for a close in progress; a closed connection, or
// one whose reading thread is stopping, hands out no channel.
CS_RCPtr<CS_Channel*> CS_Connection::getChannel(bool)
{
    {
        Synchronized pass(*m_closeLock);
    }
    // Read after the close lock has been passed, so a close that was under way shows its result
    // here; the copy keeps the handler alive for the call.
    CS_RCPtr<corvane::ProtocolHandler*> handler = m_handler;
    if (!handler || m_closed)
        return CS_RCPtr<CS_Channel*>();
    CS_RCPtr<CS_ConnectionThread*> thread = m_readingThread;
    if (thread && thread->isStopSignalSet())
        return CS_RCPtr<CS_Channel*>();
    return handler->getChannel();
}

bool CS_Connection::releaseChannel(CS_Channel* channel)
{
    CS_RCPtr<corvane::ProtocolHandler*> handler = m_handler;
    return handler && handler->releaseChannel(channel);
}

// ---- id ranges ----

bool CS_Connection::getIdRanges(unsigned int& low, unsigned int& high, unsigned int& next, unsigned int& last)
{
    // Kept to undo the changes if the children cannot be listed.
    unsigned int const in[4] = {low, high, next, last};
    CS_IdManager* ids = getIdManager();
    if (ids == nullptr)
        return false;
    unsigned int rangeLow = 0;
    unsigned int rangeHigh = 0;
    ids->getIdRange(rangeLow, rangeHigh);
    // With a manager range of 1 to 1000, low = 0 gives low = 1 and high = 1000 and leaves last
    // alone; low = 500 with last = 0 keeps low and high and gives last = 1000.
    if (low == 0) {
        low = rangeLow;
        high = rangeHigh;
    } else if (last == 0) {
        last = rangeHigh;
    }
    if (next != 0)
        return true;
    unsigned int* children = nullptr;
    int count = enumChildren(children);
    // Takes over the array from enumChildren, so each return below frees it.
    std::unique_ptr<unsigned int[]> owned(children);
    if (count < 0) {
        low = in[0];
        high = in[1];
        next = in[2];
        last = in[3];
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Ends one above the highest child id: ids 4, 9 and 2 take next from 0 to 5, then to 10,
        // and leave it at 10. Gaps such as 3 are not offered.
        if (children[i] >= next)
            next = children[i] + 1;
    }
    // With no children and a low given by the caller, the manager's whole range is offered, 1 to
    // 1000 in the example above. When low came in as 0, next stays 0.
    if (count == 0 && in[0] != 0) {
        next = rangeLow;
        last = rangeHigh;
    }
    return true;
}

// ---- the class ----

CS_ConnectionClass::CS_ConnectionClass() : CS_Class(CS_Version(4, 0, 1, 0)) {}

bool CS_ConnectionClass::getSchema(CS_Version const& peerVersion) const
{
    return peerVersion.getRevisionNumber() > 0 && CS_Class::getSchema(peerVersion);
}

CS_Component* CS_ConnectionClass::newInstance()
{
    try {
        return CS_Connection::makeConnection();
    } catch (...) {
        corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor());
        return nullptr;
    }
}

bool CS_ConnectionClass::release(CS_Component* component)
{
    if (component == nullptr)
        return false;
    delete component;
    return true;
}

// ---- what the component model is given at start ----

namespace {

// An ended connection held for its destruction on another thread.
class HeldEndedConnection final : public CS_ConnectionActions::EndedConnection {
public:
    // The copied reference keeps the connection in memory until this object goes.
    explicit HeldEndedConnection(CS_RCPtr<CS_Connection*> const& connection) : m_connection(connection) {}
    void destroy() override { CS_Connection::destroy(m_connection, false); }

private:
    CS_RCPtr<CS_Connection*> m_connection;
};

CS_ConnectionListener* selectListenerOf(CS_Connection& connection, CS_ConnectionListener* listener)
{
    return connection.selectListener(listener);
}

std::unique_ptr<CS_ConnectionActions::EndedConnection> holdEndedConnection(CS_RCPtr<CS_Connection*> const& connection)
{
    return std::make_unique<HeldEndedConnection>(connection);
}

// The component model knows the connection only by name, so the connection hands it its class,
// its registry's start and stop and the actions on a connection.
CS_BuiltInClassRegistration const g_classRegistration(CS_Connection::m_className,
                                                      &makeBuiltInClass<CS_ConnectionClass>);
// Runs during static initialisation, in no fixed order with other files; the facility table needs
// no constructor, so it is ready whenever this comes.
CS_ServerFacilityRegistration const g_registryRegistration(CS_ServerFacilities::Connections,
                                                           {&CS_Connection::startup, &CS_Connection::shutdown});
CS_ConnectionActionsRegistration const g_actionsRegistration({&selectListenerOf, &holdEndedConnection});

}  // namespace
