/*
 * Runs the one component server of the process and answers look-ups in its name tables. initialize
 * publishes the server in g_server, registers the built-in classes and then starts the facilities;
 * shutdown counts down and, at zero, waits for ending threads before it deletes the classes and
 * the server and stops the facilities. Both hold startLock, which guards g_startCount and
 * g_generation, while getServer and the last-error functions read the atomic g_server without it.
 * The tables hold plain pointers, so an object must be removed from its table before it is
 * deleted.
 */
#include "cs/component/CS_ComponentServer.h"

#include <atomic>
#include <utility>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ServerFacilities.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Logger.h"
#include "cs/runtime/RunningThreads.h"
#include "jutl/Synchronized.h"

namespace {

std::atomic<CS_ComponentServer*> g_server{nullptr};
int g_startCount = 0;
// Raised before each server is made, so the first one gets 1 and the 0 in a fresh LastError
// matches no server.
unsigned long g_generation = 0;

// The calling thread's last error and the server generation it was set under.
struct LastError {
    unsigned long generation = 0;
    int code = 0;
};
thread_local LastError t_lastError;

constexpr int NoSuchClass = 1;
constexpr int NullName = 8;
constexpr int NoSuchBridge = 14;
constexpr unsigned long ModuleNameLength = 1024;
// How long the last shutdown waits for threads that are ending.
constexpr unsigned int ThreadEndWait = 10000;
wchar_t const* const DefaultBridge = L"Default";

// Serialises initialize and shutdown; made at the first use and never deleted.
Mutex& startLock()
{
    // Left alive on purpose: a call made while static objects are being destroyed still finds a
    // usable mutex.
    static Mutex* const lock = new Mutex();
    return *lock;
}

// The id range of new id managers: the running server's.
bool serverRange(unsigned int& low, unsigned int& high)
{
    CS_ComponentServer* server = g_server.load();
    // Without a server low and high are left untouched, so the caller must check the result before
    // using them.
    if (server == nullptr)
        return false;
    low = server->getLowId();
    high = server->getHighId();
    return true;
}

// The facilities that the first initialize starts after the built-in classes, in this order.
enum Facility { Channels, Connections, TlsLibrary, SharedRequestBuffers, Logging, FacilityCount };

bool startFacility(Facility facility)
{
    switch (facility) {
    case Channels:
        return CS_Channel::startup();
    case Connections:
        return CS_ServerFacilities::startup(CS_ServerFacilities::Connections);
    case TlsLibrary:
        return CS_ServerFacilities::startup(CS_ServerFacilities::TlsLibrary);
    case SharedRequestBuffers:
        return CS_ServerFacilities::startup(CS_ServerFacilities::SharedRequestBuffers);
    case Logging:
        return corvane::Logger::initialize();
    default:
        return false;
    }
}

bool stopFacility(Facility facility)
{
    switch (facility) {
    // Channels and Logging report no result of their own, so stopping them counts as a success.
    case Channels:
        CS_Channel::shutdown();
        return true;
    case Connections:
        return CS_ServerFacilities::shutdown(CS_ServerFacilities::Connections);
    case TlsLibrary:
        return CS_ServerFacilities::shutdown(CS_ServerFacilities::TlsLibrary);
    case SharedRequestBuffers:
        return CS_ServerFacilities::shutdown(CS_ServerFacilities::SharedRequestBuffers);
    case Logging:
        corvane::Logger::shutdown();
        return true;
    default:
        return false;
    }
}

// Starts the facilities in order; on a failure stops those started, last first.
bool startFacilities()
{
    int started = 0;
    for (; started < FacilityCount; ++started) {
        if (!startFacility(static_cast<Facility>(started))) {
            // started is the index of the facility that failed, so it is lowered before use. If
            // TlsLibrary (2) fails, Connections (1) and then Channels (0) are stopped.
            while (started > 0)
                stopFacility(static_cast<Facility>(--started));
            return false;
        }
    }
    return true;
}

}  // namespace

CS_ComponentServer::CS_ComponentServer(unsigned int low, unsigned int high, unsigned long generation)
    : m_classes(11), m_bridges(11), m_lowId(low), m_highId(high), m_restorers(6), m_generation(generation)
{
}

CS_ComponentServer::~CS_ComponentServer() = default;

bool CS_ComponentServer::initialize(unsigned int low, unsigned int high)
{
    Synchronized lock(startLock());
    // A later start only counts: its low and high are ignored and the running server keeps its
    // range.
    if (g_server.load() != nullptr) {
        ++g_startCount;
        return true;
    }
    // The monitor comes first because registerBuiltIns and the catch block below ask for the
    // default monitor. Nothing else has been started yet, so a failure can return at once.
    if (!CS_ProgramMonitor::init(0xFFFF, -1))
        return false;
    std::unique_ptr<CS_ComponentServer> server;
    try {
        // One zero is enough to drop both values: initialize(5, 0) gives the range 0x10000001 to
        // 0x20000000, not one that starts at 5.
        if (low == 0 || high == 0) {
            low = DefaultLowId;
            high = DefaultHighId;
        }
        server.reset(new CS_ComponentServer(low, high, ++g_generation));
        // Published before the built-in classes are made, so that serverRange, getServer and
        // setLastError already find the server while the makers run.
        g_server.store(server.get());
        CS_IdManager::setRangeSource(&serverRange);
        server->registerBuiltIns();
        if (startFacilities()) {
            // From here g_server alone holds the server, and the last shutdown deletes it.
            server.release();
            g_startCount = 1;
            return true;
        }
    } catch (...) {
        // The exception goes no further: it is reported, and control falls through to the same
        // clean-up as a facility that failed to start.
        corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor())->respondToSituation(true);
    }
    // server is still null if its construction threw. Otherwise the built-in classes go while
    // g_server still points to their server, as in shutdown.
    if (server)
        server->deleteBuiltIns();
    g_server.store(nullptr);
    server.reset();
    CS_ProgramMonitor::shutdown();
    return false;
}

bool CS_ComponentServer::shutdown()
{
    Synchronized lock(startLock());
    CS_ComponentServer* server = g_server.load();
    if (server == nullptr)
        return false;
    // After two initialize calls the first shutdown takes the count from 2 to 1 and leaves the
    // server running; the second reaches 0 and stops it.
    if (--g_startCount > 0)
        return false;
    // A default monitor made by a built-in class (the session's) goes while its class exists.
    CS_ProgramMonitor::resetDefaultMonitor();
    // Releases still outstanding on dispatcher threads (a bridge's final one, deferred to its
    // last channel) and on threads that were asked to stop (a destroyed connection's reading
    // thread) run before the classes that delete the components, and the thread monitors, go;
    // the dispatcher that the bridge's channels share, stopped with the others, is let go of
    // in between.
    corvane::MultiChannelRequestDispatcher::stopAll(ThreadEndWait);
    CS_ServerFacilities::shutdown(CS_ServerFacilities::BridgeChannelDispatcher);
    corvane::RunningThreads::waitForStopping(ThreadEndWait);
    server->deleteBuiltIns();
    // Cleared before the delete, so that getServer does not hand out a pointer to a deleted
    // server.
    g_server.store(nullptr);
    delete server;
    bool stopped = false;
    // Each pass overwrites stopped, so only the last facility's result is returned. Connections
    // must stay at the end of the list for shutdown to report its result.
    for (Facility facility : {Channels, TlsLibrary, Logging, SharedRequestBuffers, Connections})
        stopped = stopFacility(facility);
    CS_ProgramMonitor::shutdown();
    return stopped;
}

CS_ComponentServer* CS_ComponentServer::getServer()
{
    return g_server.load();
}

void CS_ComponentServer::registerBuiltIns()
{
    CS_BuiltInClasses::Entry const* entries = CS_BuiltInClasses::entries();
    for (int i = 0; i < CS_BuiltInClasses::Count; ++i) {
        // An entry without a maker leaves its slot empty, which deleteBuiltIns skips.
        if (entries[i].maker == nullptr)
            continue;
        // The slot owns the instance before it is registered, so when the throw below ends a
        // start, deleteBuiltIns in initialize still frees every class made so far.
        m_builtIns[i].reset(entries[i].maker());
        if (!m_builtIns[i] || !registerClass(entries[i].name, m_builtIns[i].get()))
            corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
    }
}

// In table order. A name that another class has taken over since keeps that class; the
// server's own instance is deleted all the same.
void CS_ComponentServer::deleteBuiltIns()
{
    CS_BuiltInClasses::Entry const* entries = CS_BuiltInClasses::entries();
    for (int i = 0; i < CS_BuiltInClasses::Count; ++i) {
        if (!m_builtIns[i])
            continue;
        // The name is removed only if it still leads to this very instance, and before the
        // instance is deleted, so the registry keeps no pointer to it.
        CS_Class* registered = nullptr;
        if (m_classes.lookup(UTL_String(entries[i].name), &registered) && registered == m_builtIns[i].get())
            unregisterClass(entries[i].name, nullptr);
        m_builtIns[i].reset();
    }
}

// ---- classes ----

bool CS_ComponentServer::registerClass(wchar_t const* name, CS_Class* cls)
{
    if (name == nullptr)
        return false;
    return m_classes.add(UTL_String(name), cls);
}

bool CS_ComponentServer::unregisterClass(wchar_t const* name, CS_Class** cls)
{
    if (name == nullptr)
        return false;
    CS_Class* removed = nullptr;
    if (!m_classes.remove(UTL_String(name), &removed))
        return false;
    if (cls != nullptr)
        *cls = removed;
    return true;
}

bool CS_ComponentServer::getClassByName(wchar_t const* name, CS_Class** cls)
{
    CS_Class* found = nullptr;
    if (name == nullptr || !m_classes.lookup(UTL_String(name), &found)) {
        setLastError(NoSuchClass);
        return false;
    }
    if (cls != nullptr)
        *cls = found;
    return true;
}

bool CS_ComponentServer::getClassModuleInfo(wchar_t const* className, wchar_t*, unsigned long*, wchar_t*,
                                            unsigned long*, wchar_t*)
{
    if (className == nullptr)
        setLastError(NullName);
    return false;
}

bool CS_ComponentServer::loadClass(wchar_t const* className)
{
    // A miss sets the last error to 1. For a null name getClassModuleInfo then overwrites it with
    // 8, so loadClass(nullptr) returns false and leaves 8.
    if (getClassByName(className, nullptr))
        return true;
    wchar_t moduleName[ModuleNameLength] = L"Win32";
    unsigned long moduleNameSize = ModuleNameLength;
    wchar_t entryName[ModuleNameLength] = L"";
    unsigned long entryNameSize = ModuleNameLength;
    wchar_t version[ModuleNameLength] = L"";
    // The base getClassModuleInfo returns false every time, so the second look-up is reached only
    // when a derived server overrides it.
    if (!getClassModuleInfo(className, moduleName, &moduleNameSize, entryName, &entryNameSize, version))
        return false;
    return getClassByName(className, nullptr);
}

// The registry is read in one piece under its lock, so classes that register or go away
// meanwhile never meet a half-walked registry.
void CS_ComponentServer::copyRegisteredClassVersionMap(CS_ClassVersionMap& map)
{
    // Names and versions are gathered first, so that filling map and throwing happen after the
    // walk has given up the registry's lock.
    std::vector<std::pair<UTL_String, CS_Version>> registered;
    bool complete = true;
    {
        TObjectMap<UTL_String, CS_Class*>::Iter walk(&m_classes);
        UTL_String name;
        CS_Class* cls = nullptr;
        while (walk.next(&name, &cls)) {
            if (cls == nullptr) {
                complete = false;
                break;
            }
            registered.emplace_back(name, cls->getVersion());
        }
    }
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    // Checked before the first add: a class registered as null leaves map unchanged, whereas a
    // refused entry further down leaves the earlier ones in it.
    if (!complete)
        corvane::throwCode(corvane::msg::ClassMissing, monitor);
    for (auto const& [name, version] : registered) {
        if (!map.add(name.w_str(), version))
            corvane::throwCode(corvane::msg::VersionNotKept, monitor);
    }
}

// ---- bridges and restorers ----

bool CS_ComponentServer::addBridge(wchar_t const* name, CS_Bridge* bridge)
{
    if (name == nullptr)
        return false;
    // This iterator is never advanced; it is held for the map's lock, so no other thread can take
    // the name between the look-up and the add.
    TObjectMap<UTL_String, CS_Bridge*>::Iter lock(&m_bridges);
    UTL_String key(name);
    if (m_bridges.lookup(key))
        return false;
    return m_bridges.add(key, bridge);
}

bool CS_ComponentServer::removeBridge(wchar_t const* name)
{
    return name != nullptr && m_bridges.remove(UTL_String(name));
}

CS_Bridge* CS_ComponentServer::getBridge(wchar_t const* name)
{
    CS_Bridge* bridge = nullptr;
    if (!m_bridges.lookup(UTL_String(name != nullptr ? name : DefaultBridge), &bridge)) {
        setLastError(NoSuchBridge);
        return nullptr;
    }
    return bridge;
}

bool CS_ComponentServer::addConnectionRestorer(wchar_t const* name, CS_ConnectionRestorer* restorer)
{
    if (name == nullptr)
        return false;
    Synchronized lock(m_restorerMutex);
    UTL_String key(name);
    // True here does not mean that restorer was kept: under a taken name the earlier one stays and
    // the new one is ignored.
    if (m_restorers.lookup(key))
        return true;
    return m_restorers.add(key, restorer);
}

CS_ConnectionRestorer* CS_ComponentServer::lookupConnectionRestorer(wchar_t const* name)
{
    CS_ConnectionRestorer* restorer = nullptr;
    if (name == nullptr)
        return nullptr;
    Synchronized lock(m_restorerMutex);
    // The map's result is not checked; an unknown name is reported by the null that restorer
    // starts with.
    m_restorers.lookup(UTL_String(name), &restorer);
    return restorer;
}

CS_ConnectionRestorer* CS_ComponentServer::removeConnectionRestorer(wchar_t const* name)
{
    CS_ConnectionRestorer* restorer = nullptr;
    if (name == nullptr)
        return nullptr;
    Synchronized lock(m_restorerMutex);
    m_restorers.remove(UTL_String(name), &restorer);
    return restorer;
}

// ---- last errors and the monitor ----

void CS_ComponentServer::setLastError(int code)
{
    CS_ComponentServer* server = g_server.load();
    // Without a running server the code is dropped, as there is no generation to file it under.
    if (server != nullptr)
        t_lastError = LastError{server->m_generation, code};
}

int CS_ComponentServer::getLastError()
{
    CS_ComponentServer* server = g_server.load();
    // A code 14 set under generation 1 reads as 0 once the server of generation 2 runs, without
    // any thread having to clear its own copy. Reading a code does not reset it.
    if (server == nullptr || t_lastError.generation != server->m_generation)
        return 0;
    return t_lastError.code;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ComponentServer::getProgramMonitor()
{
    if (!m_programMonitor)
        m_programMonitor = CS_ProgramMonitor::getDefaultMonitor();
    return m_programMonitor;
}
