/*
 * Resumes a component in two steps: the owner's class factory first has the peer make the twin,
 * then the base class resumes this side. A failure in either step, or a missing class name, owner
 * or class, ends in the one catch block.
 */
#include "cs/component/CS_SessionComponent.h"

#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"

wchar_t const* const CS_SessionComponent::m_className = L"Corvane::ComponentServer::CS_SessionComponent";

bool CS_SessionComponent::onResume(ClientRoles const& roles)
{
    try {
        CS_RCPtr<CS_Component*> owner = getOwner();
        if (getRemoteClassName() == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (!owner)
            corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
        if (getClass() == nullptr)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        CS_RCPtr<CS_ClassFactory*> factory = owner->getClassFactory(getLocalClassName(), getRemoteClassName(), true);
        factory->newRemoteInstance(getId());
        // Throwing on a false result takes it to the catch below, so the component is marked
        // inactive for this failure as for the others.
        if (!CS_Component::onResume(roles))
            corvane::throwRecorded(getProgramMonitor());
        return true;
    } catch (...) {
        setInactive(true);
        // A null name is replaced before formatting, since %ls needs a valid string.
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                 L"Stack Trace: CS_SessionComponent::onResume(clientRoles = %d, localClassName = %ls)",
                                 roles.m_roles, getLocalClassName() != nullptr ? getLocalClassName() : L"null");
        return false;
    }
}
