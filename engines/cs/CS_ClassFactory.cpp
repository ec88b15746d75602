/*
 * Sets up a factory for one pair of local and remote classes and has its owner request the
 * matching factory in the peer. Initialization copies both names, looks the local class up in the
 * running server and takes over that class's default routing as the data type. Peer creation then
 * passes the stored names on, so it belongs after a successful initialization.
 */
#include "cs/CS_ClassFactory.h"

#include <cwchar>
#include <new>

#include "cs/CS_Class.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_FailureRecord.h"
#include "cs/CS_ProgramMonitor.h"

using corvane::FrameworkModule;

wchar_t const* const CS_ClassFactory::m_className = L"Corvane::ComponentServer::CS_ClassFactory";

namespace {

constexpr int ClassNotRegistered = 11045;

// Returns an owned copy including the terminator, or null when memory runs out; the name itself
// must not be null.
std::unique_ptr<wchar_t[]> copyName(wchar_t const* name)
{
    size_t length = std::wcslen(name);
    std::unique_ptr<wchar_t[]> copy(new (std::nothrow) wchar_t[length + 1]);
    if (copy)
        std::wmemcpy(copy.get(), name, length + 1);
    return copy;
}

wchar_t const* shownName(wchar_t const* name)
{
    return name != nullptr ? name : L"null";
}

}  // namespace

CS_ClassFactory::~CS_ClassFactory()
{
    m_dataType = 0;
    m_productClass = nullptr;
}

bool CS_ClassFactory::initialize(wchar_t const* localClassName, wchar_t const* remoteClassName)
{
    try {
        if (localClassName == nullptr)
            corvane::throwCode(3015, getProgramMonitor());
        CS_Component::initialize();
        m_productLocalClassName = copyName(localClassName);
        if (!m_productLocalClassName)
            corvane::throwCode(3016, getProgramMonitor());
        // The remote name is optional; without one, a null name is later passed to the owner.
        if (remoteClassName != nullptr) {
            m_productRemoteClassName = copyName(remoteClassName);
            if (!m_productRemoteClassName)
                corvane::throwCode(3016, getProgramMonitor());
        }
        CS_Class* product = nullptr;
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        // A server that is not running, an unknown name and a name registered with a null class
        // all end in the same code, 11045.
        if (server == nullptr || !server->getClassByName(localClassName, &product) || product == nullptr) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            monitor->recordSituation(corvane::RecordError, FrameworkModule, ClassNotRegistered, L"%ls", localClassName);
            corvane::throwRecorded(monitor);
        }
        m_dataType = product->getDefaultRequestRouting();
        return true;
    } catch (...) {
        // Failure drops both names, while the data type keeps its earlier value because it is
        // assigned last.
        m_productLocalClassName.reset();
        m_productRemoteClassName.reset();
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                 L"Stack Trace: CS_ClassFactory::initialize (localClassName = %ls, remoteClassName = %ls)",
                                 shownName(localClassName), shownName(remoteClassName));
        return false;
    }
}

int CS_ClassFactory::getDataType(int requestId) const
{
    // Replies use 3 whatever the product class says; a product with the default routing gives 2
    // for other requests.
    return requestId == corvane::ReplyRequestId ? 3 : m_dataType;
}

void CS_ClassFactory::createPeer()
{
    CS_RCPtr<CS_Component*> owner = getOwner();
    if (!owner)
        corvane::throwCode(3014, getProgramMonitor());
    owner->createClassFactoryPeer(getId(), getProductLocalClassName(), getProductRemoteClassName());
    // Reached only when the owner's call returns, so a throw leaves the flag unchanged.
    m_hasPeer = true;
}

bool CS_ClassFactory::hasPeer() const
{
    return m_hasPeer;
}
