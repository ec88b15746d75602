/*
 * Answers whether a peer's version of a component class fits the one registered here. The static
 * getSchema() finds both versions by class name, the peer's through the component and the local
 * one through the server, and leaves the verdict to the local class's virtual getSchema(), so a
 * class can override the rule.
 */
#include "cs/component/CS_Class.h"

#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

int CS_Class::getDefaultRequestRouting() const
{
    return 2;
}

bool CS_Class::getSchema(CS_Version const& peerVersion) const
{
    // Both parts must be equal: 2.3 accepts 2.3 and refuses 2.4 as well as 3.3.
    return peerVersion.getMajorVersion() == m_version.getMajorVersion() &&
           peerVersion.getMinorVersion() == m_version.getMinorVersion();
}

bool CS_Class::getSchema(wchar_t const* className, CS_Component* component)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor =
        component != nullptr ? component->getProgramMonitor() : CS_ProgramMonitor::getDefaultMonitor();
    if (className == nullptr || component == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, monitor);
    CS_Version peerVersion;
    if (!component->lookupVersionOfClassInPeerProcess(className, peerVersion))
        corvane::throwCode(corvane::msg::NoPeerVersion, monitor);
    CS_Class* local = nullptr;
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    if (server == nullptr || !server->getClassByName(className, &local) || local == nullptr)
        corvane::throwCode(corvane::msg::NotRegisteredHere, monitor);
    return local->getSchema(peerVersion);
}
