// The owner's side of the class-factory pairing: finding or creating the factory for a class
// pair below a component.

#include <new>

#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

namespace {

wchar_t const* shownName(wchar_t const* name)
{
    return name != nullptr ? name : L"null";
}

}  // namespace

UTL_String CS_Component::factoryKey(wchar_t const* localClassName, wchar_t const* remoteClassName)
{
    UTL_String key(localClassName);
    if (remoteClassName != nullptr)
        key = key + UTL_String(L"\\") + UTL_String(remoteClassName);
    return key;
}

CS_RCPtr<CS_ClassFactory*> CS_Component::getClassFactory(wchar_t const* localClassName,
                                                          wchar_t const* remoteClassName, bool withPeer)
{
    try {
        if (!m_classFactories)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (localClassName == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        UTL_String key = factoryKey(localClassName, remoteClassName);
        Synchronized lock(m_mutex);
        CS_RCPtr<CS_ClassFactory*> factory;
        if (m_classFactories->lookup(key, &factory) && factory) {
            // A factory without remote class has no peer to ask for.
            if (withPeer && !factory->hasPeer() && factory->getProductRemoteClassName() != nullptr)
                factory->createPeer();
            return factory;
        }
        factory = createClassFactory(localClassName, remoteClassName, withPeer);
        if (!factory->loadClass(withPeer))
            corvane::throwRecorded(getProgramMonitor());
        if (!m_classFactories->add(key, factory))
            corvane::throwCode(corvane::msg::FactoryNotKept, getProgramMonitor());
        return factory;
    } catch (...) {
        corvane::rethrowWithTrace(
            getProgramMonitor(), corvane::TraceEntry,
            L"Stack Trace: CS_Component::getClassFactory (localClassName = %ls, remoteClassName = %ls)",
            shownName(localClassName), shownName(remoteClassName));
    }
}

CS_RCPtr<CS_ClassFactory*> CS_Component::createClassFactory(wchar_t const* localClassName,
                                                             wchar_t const* remoteClassName, bool withPeer)
{
    try {
        CS_RCPtr<CS_ClassFactory*> factory(new (std::nothrow) CS_ClassFactory());
        if (!factory)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        unsigned int id = m_idManager ? m_idManager->createId() : 0;
        if (id == 0) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::NoSuchId, L"%d", 0);
            corvane::throwRecorded(monitor);
        }
        factory->onCreate(CS_RCPtr<CS_Component*>(this), id, CS_ClassFactory::m_className,
                          CS_ClassFactory::m_className, nullptr);
        if (!factory->initialize(localClassName, remoteClassName))
            corvane::throwRecorded(getProgramMonitor());
        if (remoteClassName != nullptr && withPeer)
            factory->createPeer();
        return factory;
    } catch (...) {
        corvane::rethrowWithTrace(
            getProgramMonitor(), corvane::TraceDetail,
            L"Stack Trace: CS_Component::createClassFactory(localClassName = %ls,remoteClassName = %ls)",
            shownName(localClassName), shownName(remoteClassName));
    }
}
