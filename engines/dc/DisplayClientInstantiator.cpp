/*
 * Puts the display component's class into the component server and takes it out again. Start-up
 * makes the shared display state first, and makes the cursor managers even when the server does
 * not start.
 */
#include "dc/DisplayClientInstantiator.h"

#include "cs/component/CS_ComponentServer.h"
#include "cs/component/ShutdownWithClass.h"
#include "dc/DCCursorManager.h"
#include "dc/GlobalData.h"

void ComponentDisplayStart()
{
    dcStartEx();
}

void dcStartEx()
{
    GlobalData::getGlobalData();
    if (CS_ComponentServer::initialize(0, 0)) {
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        CS_Class* existing = nullptr;
        if (!server->getClassByName(DisplayClient::m_className, &existing) || existing == nullptr) {
            auto* instantiator = new DisplayClientInstantiator();
            // The server holds the instantiator only when it accepts the registration; a refused
            // one is still owned here.
            if (!server->registerClass(DisplayClient::m_className, instantiator))
                delete instantiator;
        }
    }
    // The cursor managers make their cursors through the kinds that the program registered at its
    // start.
    DCCursorManager::initialize();
}

void ComponentDisplayFinish()
{
    DCCursorManager::shutdown();
    corvane::shutdownWithClass(DisplayClient::m_className);
}
