/*
 * Runs the single class registry of the process and supplies the id range for new id managers.
 * Counted starts and stops share one lock: the first start brings up the monitor, the registry
 * with its built-in classes, the channels and the logger, and the last stop takes the server down
 * again. Lookups go by name and report failure through a per-thread error code. The server pointer
 * is published before the later start-up steps, because the range source reads it.
 */
#include "cs/CS_ComponentServer.h"

#include <memory>

#include "cs/CS_Channel.h"
#include "cs/CS_ClassFactory.h"
#include "cs/CS_Component.h"
#include "cs/CS_ComponentClass.h"
#include "cs/CS_IdManager.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/CS_SessionComponent.h"
#include "cs/Logger.h"
#include "jutl/Mutex.h"
#include "jutl/Synchronized.h"

namespace {

CS_ComponentServer* g_server = nullptr;
int g_startCount = 0;
thread_local int t_lastError = 0;

Mutex& startLock()
{
    // Built on first use, so the lock exists even if a start comes from another file's static
    // initialization.
    static Mutex lock;
    return lock;
}

constexpr int NoSuchClass = 1;
constexpr int NullName = 8;
constexpr unsigned long ModuleNameLength = 1024;

// The id range of new id managers: the running server's.
bool serverRange(unsigned int& low, unsigned int& high)
{
    // Without a running server this returns false, and the constructor of an id manager then
    // throws.
    CS_ComponentServer* server = g_server;
    if (server == nullptr)
        return false;
    low = server->getLowId();
    high = server->getHighId();
    return true;
}

}  // namespace

CS_ComponentServer::CS_ComponentServer(unsigned int low, unsigned int high)
    : m_classes(11), m_lowId(low), m_highId(high)
{
}

CS_ComponentServer::~CS_ComponentServer() = default;

bool CS_ComponentServer::initialize(unsigned int low, unsigned int high)
{
    Synchronized lock(startLock());
    if (g_server != nullptr) {
        ++g_startCount;
        return true;
    }
    if (!CS_ProgramMonitor::init(0xFFFF, -1))
        return false;
    // One zero is enough to replace both bounds: low 0 with high 500 gives 0x10000001 to
    // 0x20000000.
    if (low == 0 || high == 0) {
        low = DefaultLowId;
        high = DefaultHighId;
    }
    // Owned here until start-up has succeeded; on the failure path the return deletes the server.
    std::unique_ptr<CS_ComponentServer> server(new CS_ComponentServer(low, high));
    g_server = server.get();
    CS_IdManager::setRangeSource(&serverRange);
    server->registerBuiltIns();
    if (!CS_Channel::startup() || !corvane::Logger::initialize()) {
        CS_Channel::shutdown();
        // The registry does not own its classes, so the built-in ones must be deleted before the
        // server goes.
        server->deleteBuiltIns();
        g_server = nullptr;
        CS_ProgramMonitor::shutdown();
        return false;
    }
    // From here on the global pointer is the owner, and the last shutdown deletes the server.
    server.release();
    g_startCount = 1;
    return true;
}

bool CS_ComponentServer::shutdown()
{
    Synchronized lock(startLock());
    if (g_server == nullptr)
        return false;
    // After two initialize calls, the first shutdown lowers the count from 2 to 1 and returns
    // false; the second reaches 0 and stops the server.
    if (--g_startCount > 0)
        return false;
    g_server->deleteBuiltIns();
    delete g_server;
    g_server = nullptr;
    CS_Channel::shutdown();
    corvane::Logger::shutdown();
    return true;
}

CS_ComponentServer* CS_ComponentServer::getServer()
{
    return g_server;
}

void CS_ComponentServer::registerBuiltIns()
{
    registerClass(CS_Component::m_className, new CS_ComponentClass());
    registerClass(CS_ClassFactory::m_className, new CS_ClassFactoryClass());
    registerClass(CS_SessionComponent::m_className, new CS_SessionComponentClass());
}

void CS_ComponentServer::deleteBuiltIns()
{
    // Deletes whatever is registered under the three names at this moment; a name already
    // unregistered is skipped.
    for (wchar_t const* name : {CS_Component::m_className, CS_ClassFactory::m_className, CS_SessionComponent::m_className}) {
        CS_Class* cls = nullptr;
        if (unregisterClass(name, &cls))
            delete cls;
    }
}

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
    // Callers that only want to know whether the name is registered pass null, as loadClass does.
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
    if (getClassByName(className, nullptr))
        return true;
    wchar_t moduleName[ModuleNameLength] = L"Win32";
    unsigned long moduleNameSize = ModuleNameLength;
    wchar_t entryName[ModuleNameLength] = L"";
    unsigned long entryNameSize = ModuleNameLength;
    wchar_t version[ModuleNameLength] = L"";
    // The base version returns false here, so only an override can lead to the second lookup. For
    // a null name the last error is first 1 from the lookup, then 8.
    if (!getClassModuleInfo(className, moduleName, &moduleNameSize, entryName, &entryNameSize, version))
        return false;
    return getClassByName(className, nullptr);
}

void CS_ComponentServer::setLastError(int code)
{
    t_lastError = code;
}

int CS_ComponentServer::getLastError()
{
    return t_lastError;
}

CS_RCPtr<CS_ProgramMonitor*> CS_ComponentServer::getProgramMonitor()
{
    if (!m_programMonitor)
        m_programMonitor = CS_ProgramMonitor::getDefaultMonitor();
    return m_programMonitor;
}
