/*
 * Carries the unregistered class in a local pointer across the server's shutdown, so that it is
 * deleted after the shutdown has let its components go.
 */
#include "cs/component/ShutdownWithClass.h"

#include "cs/component/CS_Class.h"
#include "cs/component/CS_ComponentServer.h"

namespace corvane {

bool shutdownWithClass(wchar_t const* className)
{
    CS_Class* cls = nullptr;
    if (CS_ComponentServer* server = CS_ComponentServer::getServer()) {
        if (!server->unregisterClass(className, &cls))
            cls = nullptr;
    }
    const bool stopped = CS_ComponentServer::shutdown();
    delete cls;
    return stopped;
}

}  // namespace corvane
