#include "clwdll/SessionStartup.h"

#include "clwdll/SessionInstantiator.h"
#include "clwdll/Session_c.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/ClientLogManager.h"

#include <memory>

namespace {

constexpr unsigned int AllResponses = 0xffff;
constexpr long AllModules = -1;

} // namespace

bool SC_Initialize()
{
    try {
        if (!CS_ProgramMonitor::init(AllResponses, AllModules) || !CS_ComponentServer::initialize(0, 0))
            return false;
        if (!ClientLogManager::initialize())
            ClientLogManager::shutdown();
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        auto instantiator = std::make_unique<SessionInstantiator>();
        if (server == nullptr || !server->registerClass(Session_c::m_className, instantiator.get()))
            return false;
        instantiator.release();
        Session_c::init();
        return true;
    } catch (...) {
        return false;
    }
}

bool clwStart(int, char**)
{
    return SC_Initialize();
}

bool SC_Finish()
{
    Session_c::destroy();
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    if (server == nullptr)
        return false;
    CS_Class* registered = nullptr;
    if (!server->unregisterClass(Session_c::m_className, &registered))
        registered = nullptr;
    ClientLogManager::shutdown();
    // The server's shutdown makes the last releases (closed channels still queued on a
    // dispatcher, threads asked to stop), which record through the program monitor and hand
    // session components back to their class: the monitor and the class go after them.
    const bool stopped = CS_ComponentServer::shutdown();
    CS_ProgramMonitor::shutdown();
    delete registered;
    return stopped;
}
