/*
 * Forms the base of a component tree in which a child holds its owner and the owner's child map
 * holds the child, a cycle that lasts until release() takes it apart. onCreate enters a component
 * into its owner's map, and initialize then builds the id manager and maps it needs before it can
 * take children itself. What a component cannot answer alone, such as channels, listeners, peer
 * class versions and the program monitor, is asked of the owner and so climbs towards the root.
 * release() works the other way, down through the children first and then out of the owner.
 */
#include "cs/component/CS_Component.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/LookAlikes.h"
#include "jutl/Synchronized.h"
#include "jutl/WideFormat.h"

using corvane::FrameworkModule;

wchar_t const* const CS_Component::m_className = L"Corvane::ComponentServer::CS_Component";

namespace {

constexpr int LogTextLength = 1024;

std::unique_ptr<wchar_t[]> copyName(wchar_t const* name)
{
    if (name == nullptr)
        return nullptr;
    size_t length = std::wcslen(name);
    // The nothrow form yields null on exhausted memory, so the failure is reported as the
    // framework's OutOfMemory code instead of std::bad_alloc.
    std::unique_ptr<wchar_t[]> copy(new (std::nothrow) wchar_t[length + 1]);
    if (!copy)
        corvane::throwCode(corvane::msg::OutOfMemory, CS_ProgramMonitor::getDefaultMonitor());
    std::wmemcpy(copy.get(), name, length + 1);
    return copy;
}

// Gives trace formats a printable string: both a null and an empty name come out as "null".
wchar_t const* shownName(wchar_t const* name)
{
    return name != nullptr && *name != 0 ? name : L"null";
}

unsigned int flagsOfType(corvane::Logger::Type type)
{
    switch (type) {
    case corvane::Logger::Error:
        return 0x60000002;
    case corvane::Logger::Info:
        return 0x40000020;
    case corvane::Logger::Trace:
        return 0x40000010;
    case corvane::Logger::Warning:
        return 0x40000004;
    default:
        return 0x40000008;
    }
}

// Serials start at 1, so that 0 names no component.
std::atomic<unsigned long long> s_nextSerial{1};

}  // namespace

CS_Component::CS_Component()
    : m_serial(s_nextSerial.fetch_add(1)), m_programMonitor(std::make_unique<CS_RCPtr<CS_ProgramMonitor*>>())
{
}

// Children still in the map at this point mean the component was destroyed without a completed
// release(), which is recorded as a warning. The catch is needed because an exception leaving a
// destructor ends the program.
CS_Component::~CS_Component()
{
    try {
        if (m_children && m_children->size() > 0) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
            monitor->recordSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::MissingObject, nullptr);
            monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Component::~CS_Component ()");
            monitor->respondToSituation(true);
        }
    } catch (...) {
        corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor());
    }
    m_inactive = true;
    m_released = true;
    m_class = nullptr;
}

// A component made through a class is handed back to that class, while one without a class is
// deleted directly. The object must not be touched after this call.
void CS_Component::deleteThis()
{
    if (m_class != nullptr)
        m_class->release(this);
    else
        delete this;
}

// ---- creation and tree ----

void CS_Component::onCreate(CS_RCPtr<CS_Component*> const& owner, unsigned int id, wchar_t const* localClassName,
                            wchar_t const* remoteClassName, CS_Class* cls)
{
    // Set before the checks, so that a failure below can already be recorded through the owner's
    // monitor and deleteThis() already knows the class.
    m_owner = owner;
    m_class = cls;
    try {
        if (localClassName == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (m_localClassName)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        m_localClassName = copyName(localClassName);
        setRemoteClassName(remoteClassName);
        if (owner) {
            owner->addChild(CS_RCPtr<CS_Component*>(this), id);
            // Assigned only once the owner has accepted the child, so a refused child does not
            // carry an id it never held.
            m_id = id;
        }
    } catch (...) {
        m_localClassName.reset();
        m_remoteClassName.reset();
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                  L"Stack Trace: CS_Component::onCreate (localClassName = %ls, remoteClassName = %ls)",
                                  shownName(localClassName), shownName(remoteClassName));
    }
}

void CS_Component::initialize()
{
    try {
        m_idManager = std::make_unique<CS_IdManager>();
        m_children = std::make_unique<ChildMap>(11);
        m_classFactories = std::make_unique<FactoryMap>(11);
        CS_RCPtr<CS_Component*> owner = m_owner;
        // The range is read from the owner once, here. An owner that has no id manager yet leaves
        // this one with its default range, and later changes to the owner's range do not reach it.
        if (owner && owner->m_idManager) {
            unsigned int low = 0;
            unsigned int high = 0;
            owner->m_idManager->getIdRange(low, high);
            m_idManager->setIdRange(low, high);
        }
    } catch (...) {
        // All three go together, so a failed initialize leaves no half-built state: addChild then
        // throws ChildNotKept, and enumChildren returns 0.
        m_idManager.reset();
        m_children.reset();
        m_classFactories.reset();
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Component::initialize ()");
    }
}

void CS_Component::setRemoteClassName(wchar_t const* name)
{
    m_remoteClassName = copyName(name);
}

CS_RCPtr<CS_Component*> CS_Component::getOwner() const
{
    return m_owner;
}

// Climbs until a component has no owner. If A owns B and B owns C, both C and B give A, while A
// itself gives null and not itself.
CS_RCPtr<CS_Component*> CS_Component::getRootOwner()
{
    CS_RCPtr<CS_Component*> root = m_owner;
    if (!root)
        return root;
    for (CS_RCPtr<CS_Component*> above = root->getOwner(); above; above = root->getOwner())
        root = above;
    return root;
}

// Throws NoSuchComponent for an unknown id; findChild answers the same case with a null pointer.
CS_RCPtr<CS_Component*> CS_Component::getChild(unsigned int id)
{
    CS_RCPtr<CS_Component*> child;
    if (!m_children || !m_children->lookup(id, &child) || !child)
        corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
    return child;
}

void CS_Component::addChild(CS_RCPtr<CS_Component*> const& child, unsigned int id)
{
    try {
        if (!child)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        // A released component would keep a new child, which holds it in turn, for ever.
        if (m_released)
            corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
        if (!m_children)
            corvane::throwCode(corvane::msg::ChildNotKept, getProgramMonitor());
        CS_RCPtr<CS_Component*> displaced;
        {
            // The iterator is held for its lock, so that no other thread can change the entry
            // between the lookup and the add. Its scope ends before the displaced component is
            // released, since that release comes back into a child map.
            ChildMap::Iter lock(m_children.get());
            m_children->lookup(id, &displaced);
            if (!m_children->add(id, child))
                corvane::throwCode(corvane::msg::ChildNotKept, getProgramMonitor());
        }
        // The component that had the id can no longer be reached; released, it lets go of its
        // subtree and of this owner instead of keeping them alive with it.
        if (displaced && !(displaced == child))
            displaced->release();
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Component::addChild (id = 0x%x)", id);
    }
}

CS_RCPtr<CS_Component*> CS_Component::findChild(unsigned int id)
{
    CS_RCPtr<CS_Component*> child;
    if (m_children)
        m_children->lookup(id, &child);
    return child;
}

CS_RCPtr<CS_Component*> CS_Component::removeChild(unsigned int id)
{
    return takeChild(id, nullptr);
}

// Takes the entry under id out of the child map, only when it holds expected (any component
// when expected is null), and gives the id back when asked.
CS_RCPtr<CS_Component*> CS_Component::takeChild(unsigned int id, CS_Component const* expected, bool giveIdBack)
{
    CS_RCPtr<CS_Component*> child;
    if (!m_children)
        return child;
    {
        ChildMap::Iter lock(m_children.get());
        if (!m_children->lookup(id, &child))
            return CS_RCPtr<CS_Component*>();
        // Compares identity and not just the id. If component X had id 7 and Y has since replaced
        // it, X's release must not take Y out.
        if (expected != nullptr && static_cast<CS_Component*>(child) != expected)
            return CS_RCPtr<CS_Component*>();
        m_children->remove(id);
    }
    // Done after the entry is gone, so the id cannot be handed out again while the map still holds
    // the old child under it.
    if (giveIdBack && m_idManager)
        m_idManager->releaseId(id);
    return child;
}

// Returns the number of children and hands the caller a new[] array of their ids, which the caller
// must delete[]. Keys 9, 3 and 5 give the array 3, 5, 9 and the result 3. No children gives 0 and
// a failure, once recorded, gives -1, both with a null array.
int CS_Component::enumChildren(unsigned int*& ids)
{
    ids = nullptr;
    if (!m_children)
        return 0;
    try {
        ChildMap::IdIterator snapshot(m_children.get());
        std::vector<unsigned int> keys;
        for (unsigned int key = 0; snapshot.next(&key);)
            keys.push_back(key);
        if (keys.empty())
            return 0;
        std::sort(keys.begin(), keys.end());
        ids = new unsigned int[keys.size()];
        std::copy(keys.begin(), keys.end(), ids);
        return static_cast<int>(keys.size());
    } catch (...) {
        delete[] ids;
        ids = nullptr;
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Component::enumChildren () - 1")
            ->respondToSituation(true);
        return -1;
    }
}

// Works from a list of ids, so the predicate runs without the child map being locked. A child
// removed after the list was made is no longer found and is not counted. Returns -1 when the list
// could not be made.
int CS_Component::countChildren(std::function<bool(CS_Component&)> const& counts)
{
    unsigned int* ids = nullptr;
    int const count = enumChildren(ids);
    std::unique_ptr<unsigned int[]> idsOwner(ids);
    if (count < 0)
        return -1;
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        CS_RCPtr<CS_Component*> child = findChild(ids[i]);
        if (child && counts(*child))
            ++accepted;
    }
    return accepted;
}

void CS_Component::setIdRange(unsigned int low, unsigned int high)
{
    if (m_idManager)
        m_idManager->setIdRange(low, high);
}

bool CS_Component::release()
{
    {
        // Guards just the check and the flag. A repeated or nested call returns true at once,
        // whatever the first call's outcome, and the lock is no longer held while children and
        // owner are called. With the flag set, addChild refuses new children.
        Synchronized lock(m_mutex);
        if (m_released)
            return true;
        m_released = true;
    }
    m_inactive = true;
    // Fetched before the component leaves its owner, because the search for a monitor goes through
    // m_owner, which is reset below.
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    bool failed = false;
    unsigned int* ids = nullptr;
    int count = enumChildren(ids);
    std::unique_ptr<unsigned int[]> idsOwner(ids);
    if (count < 0) {
        monitor->recordSituation(0x0A, FrameworkModule, corvane::msg::ChildSnapshotFailed, nullptr);
        failed = true;
    }
    for (int i = 0; i < count; ++i) {
        // The child leaves the map before its own release, so its later attempt to leave this
        // owner finds nothing to take. One failing child turns the result false but does not stop
        // the others from being released.
        CS_RCPtr<CS_Component*> child = removeChild(ids[i]);
        if (!child)
            continue;
        try {
            if (!child->release())
                failed = true;
        } catch (...) {
            corvane::recordCaughtFailure(monitor);
            failed = true;
        }
    }
    // The local reference keeps the owner alive during the call and after m_owner is reset.
    // Whoever calls release() needs a reference to this component too, because the owner's map
    // gives up its own here while the code below still uses the object.
    CS_RCPtr<CS_Component*> owner = m_owner;
    if (owner)
        owner->takeChild(m_id, this);
    m_owner.reset();
    {
        Synchronized lock(m_mutex);
        if (m_classFactories)
            m_classFactories->clear();
    }
    if (failed)
        monitor->recordSituation(corvane::TraceEntry, FrameworkModule, L"Stack Trace: CS_Component::release ()");
    // Monitors that name each other (or themselves) through their holders would otherwise keep
    // each other alive once released.
    m_programMonitor->reset();
    return !failed;
}

// ---- channels ----

CS_RCPtr<CS_Channel*> CS_Component::getChannel(bool create)
{
    CS_RCPtr<CS_Component*> owner = m_owner;
    // An inactive component gets no channel even while it still has an owner, which is the case
    // during release().
    if (m_inactive || !owner)
        return CS_RCPtr<CS_Channel*>();
    return owner->getChannel(create);
}

bool CS_Component::releaseChannel(CS_Channel* channel)
{
    CS_RCPtr<CS_Component*> owner = m_owner;
    // Unlike getChannel, which returns null without an owner, this throws.
    if (!owner)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    return owner->releaseChannel(channel);
}

bool CS_Component::destroyChannel(int)
{
    return true;
}

// Listener calls go up to the owner (and so to the connection); false without an owner or when
// the owner's call throws.
bool CS_Component::forwardToOwner(std::function<bool(CS_Component&)> const& call)
{
    CS_RCPtr<CS_Component*> owner = m_owner;
    if (!owner)
        return false;
    try {
        return call(*owner);
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        return false;
    }
}

bool CS_Component::addListener(int id, CS_ChannelListener* listener)
{
    // The base keeps no listeners itself, so the call climbs until an override handles it.
    // Capturing by reference is sound because forwardToOwner runs the lambda before it returns.
    return forwardToOwner([&](CS_Component& owner) { return owner.addListener(id, listener); });
}

bool CS_Component::lookupListener(int id, CS_ChannelListener** listener)
{
    return forwardToOwner([&](CS_Component& owner) { return owner.lookupListener(id, listener); });
}

bool CS_Component::removeListener(int id, CS_ChannelListener** listener)
{
    return forwardToOwner([&](CS_Component& owner) { return owner.removeListener(id, listener); });
}

bool CS_Component::prepareRequest(CS_Channel* channel, int requestId, bool)
{
    if (channel == nullptr) {
        CS_ComponentServer::setLastError(8);
        return false;
    }
    if (!channel->startWriting(0xFFFFFFFFu))
        return false;
    try {
        // On success the channel is left in writing state, so the caller can append its arguments
        // and must finish the request. On failure the catch block stops the writing begun above,
        // and the caller has nothing to undo.
        channel->writeComponent(CS_RCPtr<CS_Component*>(this), requestId);
        return true;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        channel->stopWriting();
        return false;
    }
}

bool CS_Component::prepareReply(CS_Channel* channel)
{
    // Reading ends before the reply starts writing. A null channel is passed on to prepareRequest,
    // which sets the last error and returns false.
    if (channel != nullptr)
        channel->stopReading();
    return prepareRequest(channel, corvane::ReplyRequestId);
}

bool CS_Component::waitForReply(CS_Channel* channel, int ms)
{
    if (channel == nullptr) {
        CS_ComponentServer::setLastError(8);
        return false;
    }
    // A timeout of 5000 is handed on as 5000, and -1 becomes the largest unsigned value.
    return channel->waitForReply(this, ms == -1 ? 0xFFFFFFFFu : static_cast<unsigned int>(ms));
}

int CS_Component::getDataType(int requestId) const
{
    // Replies have a fixed type, whatever the class says. Other requests follow the class's
    // default routing, or 2 for a component without a class.
    if (requestId == corvane::ReplyRequestId)
        return 3;
    return m_class != nullptr ? m_class->getDefaultRequestRouting() : 2;
}

unsigned long long CS_Component::getCurrentTimeInNanoseconds()
{
    // GetTickCount counts milliseconds since system start, so 1500 ticks give 1500000000. Widening
    // before the multiplication matters, because 32 bits would already overflow at 4295 ticks. The
    // result advances in steps of the tick counter and is no finer than it.
    return static_cast<unsigned long long>(GetTickCount()) * 1000000ULL;
}

// ---- peer versions ----

bool CS_Component::lookupVersionOfClassInPeerProcess(wchar_t const* className, CS_Version& version)
{
    if (className == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
    // The nearest map on the way up decides. If it lacks the name the result is false, and owners
    // further up are not asked. Only a chain without a map throws NoPeerVersionMap.
    if (CS_ClassVersionMap* map = m_peerClassVersions.load())
        return map->lookup(className, version);
    CS_RCPtr<CS_Component*> owner = m_owner;
    if (!owner)
        corvane::throwCode(corvane::msg::NoPeerVersionMap, getProgramMonitor());
    return owner->lookupVersionOfClassInPeerProcess(className, version);
}

bool CS_Component::addVersionOfClassInPeerProcess(wchar_t const* className, CS_Version const& version)
{
    try {
        if (className == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (CS_ClassVersionMap* map = m_peerClassVersions.load()) {
            if (!map->add(className, version))
                corvane::throwCode(corvane::msg::ClassNameTooLong, getProgramMonitor());
            return true;
        }
        CS_RCPtr<CS_Component*> owner = m_owner;
        if (!owner)
            corvane::throwCode(corvane::msg::NoPeerVersionMap, getProgramMonitor());
        // The owner reports failure by returning false after recording it, so this throw only
        // carries the failure into the catch block below, where this level adds its class names.
        if (!owner->addVersionOfClassInPeerProcess(className, version))
            corvane::throwRecorded(getProgramMonitor());
        return true;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor())
            ->recordSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::ClassNameNotSet, L"%ls%ls",
                              shownName(className), shownName(getLocalClassName()));
        return false;
    }
}

bool CS_Component::lookupVersionOfLocalClass(CS_Version& version)
{
    return lookupVersionOfClassInPeerProcess(getLocalClassName(), version);
}

bool CS_Component::lookupVersionOfRemoteClass(CS_Version& version)
{
    return lookupVersionOfClassInPeerProcess(getRemoteClassName(), version);
}

void CS_Component::dropVersionsOfClassesInPeerProcess()
{
    // Only forgets the pointer and deletes nothing, so the map must be freed by whoever owns it.
    // Lookups made afterwards go to the owner.
    m_peerClassVersions.store(nullptr);
}

CS_ClassVersionMap* CS_Component::getVersionsOfClassesInPeerProcess()
{
    // Hands out a bare pointer that stays valid only as long as the map itself. A chain without a
    // map gives null here, where the lookup throws.
    if (CS_ClassVersionMap* map = m_peerClassVersions.load())
        return map;
    CS_RCPtr<CS_Component*> owner = m_owner;
    return owner ? owner->getVersionsOfClassesInPeerProcess() : nullptr;
}

int CS_Component::peerComponentRevision()
{
    CS_Version version;
    // Looks up the name of this base class and not of the derived one, so the answer is the
    // revision of the peer's component base.
    if (!lookupVersionOfClassInPeerProcess(m_className, version))
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    return version.getRevisionNumber();
}

// ---- monitor and logging ----

CS_RCPtr<CS_ProgramMonitor*> CS_Component::getProgramMonitor() const
{
    // Tries the component's own monitor, then the owner's, then the default one. A failure on the
    // way is recorded and also ends at the default, so error paths can call this without handling
    // exceptions.
    try {
        if (m_programMonitor) {
            CS_RCPtr<CS_ProgramMonitor*> own = *m_programMonitor;
            if (own)
                return own;
        }
        CS_RCPtr<CS_Component*> owner = m_owner;
        if (owner)
            return owner->getProgramMonitor();
    } catch (...) {
        corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor());
    }
    return CS_ProgramMonitor::getDefaultMonitor();
}

long CS_Component::getModuleId()
{
    return FrameworkModule;
}

void CS_Component::recordMessage(corvane::Logger::Type type, unsigned int msgId, wchar_t const* fmt, va_list args)
{
    int code = 39;
    try {
        unsigned int flags = flagsOfType(type);
        long module = getModuleId();
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        // A message id takes precedence and passes the arguments on unformatted. Without one the
        // text is formatted here, and with neither, control falls through to the debug output with
        // code 39; an exception gets there with 29.
        if (msgId != 0) {
            monitor->recordSituationWithArgs(flags, module, static_cast<int>(msgId), fmt, args);
            return;
        }
        if (fmt != nullptr) {
            wchar_t text[LogTextLength];
            if (UTL_vswprintf(text, LogTextLength, fmt, args) < 0)
                text[LogTextLength - 1] = 0;
            // The finished text is passed as an argument and not as the format, so a percent sign
            // in it is not interpreted again.
            monitor->recordSituation(flags, module, corvane::msg::LoggedText, L"%s", text);
            return;
        }
    } catch (...) {
        code = 29;
    }
    CS_ProgramMonitor::outputDebugMessage(10, 0x80100000, code,
                                          L"An error occurred in CS_Component::recordMessage(corvane::Logger::Severity "
                                          L"severity, const uint32_t msgId, const wchar_t *fmt, va_list args)");
}

void CS_Component::logRecordedMessages()
{
    getProgramMonitor()->respondToSituation(true);
}

void CS_Component::discardRecordedMessages()
{
    // Without a monitor of its own, the component resets the one found through its owner, or the
    // default one.
    getProgramMonitor()->reset();
}
