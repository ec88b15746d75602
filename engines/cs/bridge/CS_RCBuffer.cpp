#include "cs/bridge/CS_RCBuffer.h"

#include <map>
#include <mutex>
#include <vector>

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_ServerFacilities.h"
#include "cs/connection/CS_Connection.h"
#include "cs/runtime/CS_MessageCodes.h"

using corvane::FrameworkModule;

namespace {

constexpr unsigned int BufferFailureFlags = 0x40000002;
constexpr corvane::FailureRecording BufferRecording{BufferFailureFlags, FrameworkModule, corvane::RecordUnexpected,
                                                    FrameworkModule};

// The buffers by id and the ids they take. Lives for the process, so buffers freed during exit
// still find it.
struct Registry {
    std::mutex lock;
    std::map<unsigned int, CS_RCBuffer*> buffers;
    std::unique_ptr<CS_IdManager> ids;
    bool started = false;
};

Registry& registry()
{
    static Registry* const instance = new Registry();
    return *instance;
}

CS_ServerFacilityRegistration const g_registration(CS_ServerFacilities::SharedRequestBuffers,
                                                   {&CS_RCBuffer::initialize, &CS_RCBuffer::shutdown});

// Inside a catch block: the buffer convention for a failure of a reference count.
void recordCountFailure(wchar_t const* text)
{
    corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor(), BufferRecording)
        ->recordSituation(corvane::TraceDetail, FrameworkModule, text)
        ->respondToSituation(true);
}

}  // namespace

bool CS_RCBuffer::initialize()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    try {
        r.ids = std::make_unique<CS_IdManager>();
        r.started = true;
        return true;
    } catch (...) {
        r.ids.reset();
        r.started = false;
        return false;
    }
}

bool CS_RCBuffer::shutdown()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.ids.reset();
    if (!r.buffers.empty())
        return false;
    r.started = false;
    return true;
}

CS_RCBuffer* CS_RCBuffer::create(unsigned int length)
{
    CS_RCBuffer* buffer = nullptr;
    try {
        buffer = new CS_RCBuffer(length);
    } catch (...) {
        corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
    }
    buffer->addRef(nullptr);
    return buffer;
}

CS_RCBuffer* CS_RCBuffer::getBuffer(unsigned int id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.buffers.find(id);
    // A buffer whose count fell to 0 waits for this lock in its destructor; it is not taken.
    if (it == r.buffers.end() || it->second->takeReference() < 0)
        return nullptr;
    return it->second;
}

CS_RCBuffer::CS_RCBuffer(unsigned int length)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (!r.started)
            corvane::throwCode(corvane::msg::MissingObject, CS_ProgramMonitor::getDefaultMonitor());
        m_id = r.ids ? r.ids->createId() : 0;
        if (m_id == 0)
            corvane::throwCode(corvane::msg::NoSuchId, CS_ProgramMonitor::getDefaultMonitor());
        if (!r.buffers.emplace(m_id, this).second) {
            r.ids->releaseId(m_id);
            m_id = 0;
            corvane::throwCode(corvane::msg::MissingObject, CS_ProgramMonitor::getDefaultMonitor());
        }
    }
    // Registered from here on: a failure takes the id out again before it throws, so that no id
    // names a buffer that does not exist.
    m_data.reset(new (std::nothrow) unsigned char[length > 0 ? length : 1]);
    if (!m_data) {
        unregister();
        corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
    }
    m_length = length;
    m_released.set();
}

CS_RCBuffer::~CS_RCBuffer()
{
    m_everReferenced = true;
    m_length = 0;
    m_count = 0;
    unregister();
}

void CS_RCBuffer::unregister()
{
    if (m_id == 0)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.buffers.find(m_id);
    if (it != r.buffers.end() && it->second == this)
        r.buffers.erase(it);
    if (r.ids)
        r.ids->releaseId(m_id);
    m_id = 0;
}

int CS_RCBuffer::takeReference()
{
    int count = m_count.load();
    do {
        if (count <= 0 && m_everReferenced.load())
            return -1;
    } while (!m_count.compare_exchange_weak(count, count + 1));
    m_everReferenced = true;
    return count + 1;
}

int CS_RCBuffer::addRef(CS_RCPtr<CS_BridgeRouter*>* router)
{
    int count = takeReference();
    if (count < 0) {
        m_count = -1;
        return -1;
    }
    try {
        if (router != nullptr && router->get() != nullptr) {
            RouterMap::Iter lock(&m_routers);
            Holder holder;
            m_routers.lookup(router->get(), &holder);
            holder.router = *router;
            ++holder.holds;
            m_released.reset();
            if (!m_routers.add(router->get(), holder))
                corvane::throwCode(corvane::msg::RouterNotKept, CS_ProgramMonitor::getDefaultMonitor());
        }
    } catch (...) {
        recordCountFailure(L"An error occurred while incrementing the reference count of a CS_RCBuffer.");
    }
    return count;
}

int CS_RCBuffer::removeRef(CS_RCPtr<CS_BridgeRouter*>* router)
{
    try {
        // The router goes before the count: once the count is dropped, another thread may free
        // the buffer.
        if (router != nullptr && router->get() != nullptr) {
            RouterMap::Iter lock(&m_routers);
            Holder holder;
            if (!m_routers.lookup(router->get(), &holder))
                return m_count.load();
            if (--holder.holds > 0)
                m_routers.add(router->get(), holder);
            else
                m_routers.remove(router->get());
            if (m_routers.size() == 0)
                m_released.set();
        }
        int count = --m_count;
        if (count == 0) {
            delete this;
            return 0;
        }
        return count;
    } catch (...) {
        recordCountFailure(L"An error occurred while decrementing the reference count of a CS_RCBuffer.");
        return -1;
    }
}

unsigned int CS_RCBuffer::wait(unsigned int ms)
{
    return m_released.wait(ms);
}

void CS_RCBuffer::dropHoldsOf(CS_BridgeRouter* router)
{
    RouterMap::Iter lock(&m_routers);
    Holder holder;
    if (!m_routers.lookup(router, &holder))
        return;
    m_routers.remove(router);
    if (m_routers.size() == 0)
        m_released.set();
    m_count -= holder.holds;
}

bool CS_RCBuffer::isHeldBy(CS_BridgeRouter const* router)
{
    return router != nullptr && m_routers.lookup(const_cast<CS_BridgeRouter*>(router));
}

bool CS_RCBuffer::cancelPendingRequests()
{
    // A release may drop the routers' references and the last of them frees the buffer: this pass
    // holds one of its own, and works on a copy of the router list without the map's lock.
    if (takeReference() < 0)
        return false;
    std::vector<CS_RCPtr<CS_BridgeRouter*>> routers;
    {
        RouterMap::Iter walk(&m_routers);
        Holder holder;
        while (walk.next(nullptr, &holder))
            routers.push_back(holder.router);
    }
    bool failed = false;
    for (CS_RCPtr<CS_BridgeRouter*> const& router : routers) {
        try {
            router->getProgramMonitor()->respondToSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::RequestsCancelled,
                                                            nullptr);
            if (!router->release())
                failed = true;
        } catch (...) {
            corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor(), BufferRecording);
            failed = true;
        }
        // Its hand-overs of this buffer will never be served, and the connection goes, also when
        // the router's release failed: nothing may wait on either.
        dropHoldsOf(router.get());
        CS_RCPtr<CS_Component*> root = router->getRootOwner();
        if (auto* connection = dynamic_cast<CS_Connection*>(root.get()))
            connection->postCloseMessage();
    }
    if (failed)
        CS_ProgramMonitor::getDefaultMonitor()
            ->recordSituation(corvane::TraceDetail, FrameworkModule, L"Failed to cancel pending I/O requests.")
            ->respondToSituation(true);
    removeRef(nullptr);
    return !failed;
}
