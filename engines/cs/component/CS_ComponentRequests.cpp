// The framework requests 0x1000 to 0x1010 of CS_Component: their senders, their receivers and
// the handlers the receivers call.

#include <functional>
#include <memory>
#include <string>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ClassVersionMap.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/Synchronized.h"
#include "jutl/WideFormat.h"

using corvane::FrameworkModule;

namespace {

enum : CS_RequestId {
    ReleasePeer = 0x1000,
    CreateClassFactoryPeer = 0x1001,
    SetProgramMonitor = 0x1003,
    Suspend = 0x1004,
    Resume = 0x1005,
    Refresh = 0x1006,
    Ping = 0x100B,
    SetPeerVersions = 0x100C,
    SoloClient = 0x100D,
    ProcessEvent = 0x100F,
    Echo = 0x1010,
    EchoAnswer = 0x1020,
};

// The peer revisions of the framework's own component class from which fields are sent.
constexpr int RevisionWithFactoryVersion = 1;
constexpr int RevisionWithRolesAsInt = 3;
constexpr int RolesFromTrue = 2;
constexpr int RolesFromFalse = 5;

wchar_t const* shownName(wchar_t const* name, wchar_t const* none)
{
    return name != nullptr && *name != 0 ? name : none;
}

}  // namespace

// ---- receiving ----

void CS_Component::processRequest(CS_InRequest& request)
{
    CS_RequestId id = request.getRequestId();
    try {
        CS_Channel* channel = request.channel();
        switch (id) {
        case ReleasePeer:
            request.release();
            release();
            break;
        case CreateClassFactoryPeer:
            serveClassFactoryPeer(request);
            break;
        case SetProgramMonitor:
            serveProgramMonitor(request);
            break;
        case Suspend:
            serveStatusRequest(request, &CS_Component::onSuspend);
            break;
        case Resume:
            serveResume(request);
            break;
        case Refresh:
            serveStatusRequest(request, &CS_Component::onRefresh);
            break;
        case SoloClient:
            serveStatusRequest(request, &CS_Component::onSoloClient);
            break;
        case Ping: {
            CS_OutRequest reply(request);
            channel->writeInt(1);
            reply.execute();
            reply.release();
            request.release();
            break;
        }
        case SetPeerVersions: {
            CS_ClassVersionMap map;
            map << channel;
            request.release();
            onSetVersionsOfClassesInPeerProcess(map);
            break;
        }
        case ProcessEvent: {
            Event event = channel->readInt();
            bool ok = onProcessEvent(event);
            answerStatus(request, ok, ok ? 0 : getProgramMonitor()->getLastError());
            request.release();
            break;
        }
        case Echo: {
            int value = channel->readInt();
            CS_OutRequest answer(CS_RCPtr<CS_Component*>(this), request.getChannel(), EchoAnswer);
            channel->writeInt(value);
            answer.execute();
            answer.release();
            request.release();
            break;
        }
        default:
            processRequest(id, channel);
            request.release();
            channel->stopWriting();
            channel->onRelease();
            break;
        }
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                  L"Stack Trace: CS_Component::processRequest (requestId: %d)", id);
    }
}

void CS_Component::processRequest(int requestId, CS_Channel* channel)
{
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::NoRequestHandler, L"%d", requestId);
    monitor->recordSituation(corvane::TraceDetail, FrameworkModule,
                             L"CS_Component::processRequest (requestId: %d, channel: 0x%x)", requestId,
                             static_cast<unsigned int>(reinterpret_cast<uintptr_t>(channel)));
    corvane::throwRecorded(monitor);
}

void CS_Component::answerStatus(CS_InRequest& request, bool ok, unsigned int error)
{
    CS_OutRequest reply(request);
    CS_Channel* channel = reply.channel();
    channel->writeBoolean(ok);
    if (!ok)
        channel->writeInt(static_cast<int>(error));
    reply.execute();
    reply.release();
}

// Runs a handler, recording what it throws as a failure.
bool CS_Component::runHandler(std::function<bool()> const& handler)
{
    try {
        return handler();
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor());
        return false;
    }
}

void CS_Component::serveStatusRequest(CS_InRequest& request, bool (CS_Component::*handler)())
{
    request.release();
    bool ok = runHandler([this, handler] { return (this->*handler)(); });
    unsigned int error = 0;
    if (!ok) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        error = monitor->getLastError();
        monitor->respondToSituation(true);
    }
    answerStatus(request, ok, error);
}

void CS_Component::serveResume(CS_InRequest& request)
{
    CS_Channel* channel = request.channel();
    int roles;
    if (peerComponentRevision() < RevisionWithRolesAsInt)
        roles = channel->readBoolean() ? RolesFromTrue : RolesFromFalse;
    else
        roles = channel->readInt();
    request.release();
    bool ok = runHandler([this, roles] { return onResume(ClientRoles(roles)); });
    unsigned int error = 0;
    if (!ok) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        monitor->respondToSituation(true);
        error = monitor->getLastError();
    }
    answerStatus(request, ok, error);
}

// Only a program monitor can become the component's monitor: any other component that the
// argument names is refused and the holder is left as it was.
void CS_Component::serveProgramMonitor(CS_InRequest& request)
{
    CS_RCPtr<CS_Component*> named = request.channel()->readComponentArgument(nullptr);
    request.release();
    CS_Component* component = named;
    if (component == nullptr) {
        m_programMonitor->reset();
        return;
    }
    CS_ProgramMonitor* monitor = dynamic_cast<CS_ProgramMonitor*>(component);
    if (monitor == nullptr) {
        CS_RCPtr<CS_ProgramMonitor*> current = getProgramMonitor();
        current->recordSituation(corvane::RecordWarning, FrameworkModule, corvane::msg::MissingObject, L"%ls",
                                 shownName(component->getLocalClassName(), L"null"));
        current->recordSituation(corvane::TraceEntry, FrameworkModule,
                                 L"Stack Trace: CS_Component::processRequest (requestId = %d)", SetProgramMonitor);
        current->respondToSituation(true);
        return;
    }
    *m_programMonitor = CS_RCPtr<CS_ProgramMonitor*>(monitor);
}

void CS_Component::serveClassFactoryPeer(CS_InRequest& request)
{
    CS_Channel* channel = request.channel();
    unsigned int id = static_cast<unsigned int>(channel->readInt());
    wchar_t const* a = request.readUTF();
    wchar_t const* b = request.readUTF();
    bool withVersion = peerComponentRevision() >= RevisionWithFactoryVersion;
    CS_Version announced;
    if (withVersion)
        announced << channel;
    request.release();
    try {
        if (withVersion) {
            CS_Version known;
            if (!lookupVersionOfClassInPeerProcess(b, known)) {
                if (!addVersionOfClassInPeerProcess(b, announced))
                    getProgramMonitor()->recordSituation(corvane::RecordWarning, FrameworkModule,
                                                         corvane::msg::PeerClassVersionNotStored, L"%ls", b);
            } else if (known != announced) {
                getProgramMonitor()->recordSituation(corvane::RecordWarning, FrameworkModule,
                                                     corvane::msg::PeerClassVersionChanged, L"%ls", b);
            }
        }
        pairClassFactory(id, a, b);
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                 L"Stack Trace: CS_Component::processRequest (requestId = %d)", CreateClassFactoryPeer)
            ->respondToSituation(true);
    }
}

// Finds or makes the factory for the class pair (a, b) and gives it the id the peer chose.
void CS_Component::pairClassFactory(unsigned int id, wchar_t const* a, wchar_t const* b)
{
    if (a == nullptr)
        corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
    UTL_String key = factoryKey(a, b);
    Synchronized lock(m_mutex);
    if (!m_classFactories)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    CS_RCPtr<CS_ClassFactory*> factory;
    if (!m_classFactories->lookup(key, &factory)) {
        CS_RCPtr<CS_ClassFactory*> made(new (std::nothrow) CS_ClassFactory());
        if (!made)
            corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
        made->onCreate(CS_RCPtr<CS_Component*>(this), id, a, b, nullptr);
        if (!made->initialize(a, b))
            corvane::throwRecorded(getProgramMonitor());
        if (!m_classFactories->add(key, made))
            corvane::throwCode(corvane::msg::FactoryNotKept, getProgramMonitor());
        return;
    }
    if (!factory)
        corvane::throwCode(corvane::msg::NoSuchComponent, getProgramMonitor());
    CS_Component* paired = static_cast<CS_ClassFactory*>(factory);
    if (paired->m_id == id)
        return;
    CS_RCPtr<CS_Component*> moved = removeChild(paired->m_id);
    if (static_cast<CS_Component*>(moved) != paired)
        corvane::throwCode(corvane::msg::MissingObject, getProgramMonitor());
    addChild(moved, id);
    paired->m_id = id;
}

void CS_Component::onSetVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map)
{
    if (!setVersionsOfClassesInPeerProcess(map, ExecuteLocally))
        getProgramMonitor()->respondToSituation(true);
}

// ---- handlers ----

// Calls handler on every child in ascending id order; a child that fails (false or a throw)
// makes the walk fail but does not stop it. On failure the trace entry is recorded and
// answered, and the result is false.
bool CS_Component::walkChildren(std::function<bool(CS_Component&)> const& handler,
                                std::function<std::wstring()> const& trace)
{
    bool failed = false;
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    unsigned int* ids = nullptr;
    int count = enumChildren(ids);
    std::unique_ptr<unsigned int[]> idsOwner(ids);
    if (count < 0) {
        monitor->recordSituation(corvane::RecordError, FrameworkModule, corvane::msg::ChildSnapshotFailed, nullptr);
        failed = true;
    }
    for (int i = 0; i < count; ++i) {
        CS_RCPtr<CS_Component*> child = findChild(ids[i]);
        if (!child)
            continue;
        if (!runHandler([&handler, &child] { return handler(*child); }))
            failed = true;
    }
    if (!failed)
        return true;
    monitor->recordSituation(corvane::TraceDetail, FrameworkModule, L"%s", trace().c_str());
    monitor->respondToSituation(true);
    return false;
}

bool CS_Component::onSuspend()
{
    bool ok = walkChildren([](CS_Component& child) { return child.onSuspend(); },
                           [this] { return UTL_FormatWideText(L"CS_Component::onSuspend (): localClass = %ls",
                                                      shownName(getLocalClassName(), L"null")); });
    if (ok)
        m_inactive = true;
    return ok;
}

bool CS_Component::onResume(ClientRoles const& roles)
{
    m_inactive = false;
    unsigned int* ids = nullptr;
    int count = enumChildren(ids);
    std::unique_ptr<unsigned int[]> idsOwner(ids);
    for (int i = 0; i < count; ++i) {
        if (CS_RCPtr<CS_Component*> child = findChild(ids[i]))
            child->m_inactive = false;
    }
    bool ok = walkChildren(
        [this, &roles](CS_Component& child) {
            bool resumed = child.onResume(roles);
            if (!resumed)
                logError(L"Failed to resume %s component.", m_className);
            return resumed;
        },
        [this, &roles] { return UTL_FormatWideText(L"CS_Component::onResume (clientRoles = %d): localClass = %ls",
                                           roles.m_roles, shownName(getLocalClassName(), L"null")); });
    if (!ok)
        m_inactive = true;
    return ok;
}

bool CS_Component::onRefresh()
{
    return walkChildren([](CS_Component& child) { return child.onRefresh(); },
                        [this] { return UTL_FormatWideText(L"CS_Component::onRefresh (): localClass = %ls",
                                                   shownName(getLocalClassName(), L"null")); });
}

bool CS_Component::onSoloClient()
{
    return walkChildren([](CS_Component& child) { return child.onSoloClient(); },
                        [this] { return UTL_FormatWideText(L"CS_Component::onSoloClient (): localClass = %ls",
                                                   shownName(getLocalClassName(), L"null")); });
}

bool CS_Component::onProcessEvent(Event event)
{
    return walkChildren([event](CS_Component& child) { return child.onProcessEvent(event); },
                        [this, event] { return UTL_FormatWideText(L"CS_Component::onProcessEvent (event = %d): localClass = %ls",
                                                          event, shownName(getLocalClassName(), L"null")); });
}

// ---- sending ----

bool CS_Component::releasePeer(CS_Channel* channel)
{
    try {
        CS_RCPtr<CS_Channel*> target = channel != nullptr ? CS_RCPtr<CS_Channel*>(channel) : getChannel(true);
        if (!target)
            return true;
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), target, ReleasePeer);
        request.execute();
        request.release();
        return true;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor())
            ->recordSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::StepFailed, L"%s",
                              L"CS_Component::releasePeer ()");
        return false;
    }
}

void CS_Component::createClassFactoryPeer(unsigned int id, wchar_t const* localClassName, wchar_t const* remoteClassName)
{
    wchar_t const* const notInPeer =
        L"Failed to lookup the version of the %s class in the remote process. The class may not be registered in that process.";
    try {
        if (id == 0 || localClassName == nullptr || remoteClassName == nullptr)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
        CS_Version peerComponent;
        if (!lookupVersionOfClassInPeerProcess(m_className, peerComponent)) {
            monitor->recordSituation(0x40000002, FrameworkModule, notInPeer, m_className);
            corvane::throwRecorded(monitor);
        }
        CS_Class* local = nullptr;
        CS_ComponentServer* server = CS_ComponentServer::getServer();
        if (server == nullptr || !server->getClassByName(localClassName, &local) || local == nullptr) {
            monitor->recordSituation(0x40000002, FrameworkModule,
                                     L"Failed to lookup the %s class. The class may not be registered in this process.",
                                     localClassName);
            corvane::throwRecorded(monitor);
        }
        CS_Version peerRemote;
        if (!lookupVersionOfClassInPeerProcess(remoteClassName, peerRemote)) {
            monitor->recordSituation(0x40000002, FrameworkModule, notInPeer, remoteClassName);
            corvane::throwRecorded(monitor);
        }
        if (!local->getSchema(peerRemote))
            corvane::throwCode(corvane::msg::PeerIncompatible, monitor);
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), CreateClassFactoryPeer);
        CS_Channel* channel = request.channel();
        channel->writeInt(static_cast<int>(id));
        channel->writeUTF(remoteClassName);
        channel->writeUTF(localClassName);
        if (peerComponent.getRevisionNumber() >= RevisionWithFactoryVersion)
            local->getVersion() >> channel;
        request.execute();
        request.release();
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceDetail,
                                  L"Stack Trace: CS_ClassFactory::createClassFactoryPeer (componentID = %d, "
                                  L"localClassName = %ls, remoteClass = %ls)",
                                  id, shownName(localClassName, L"Null"), shownName(remoteClassName, L"Null"));
    }
}

CS_RCPtr<CS_ProgramMonitor*> CS_Component::setProgramMonitor(CS_RCPtr<CS_ProgramMonitor*> const& monitor,
                                                              MethodExecuteOptions option)
{
    try {
        if (option == ExecuteRemotely && monitor) {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(this), SetProgramMonitor);
            CS_ProgramMonitor* named = monitor;
            request.channel()->writeComponentArgument(CS_RCPtr<CS_Component*>(named));
            request.execute();
            request.release();
        }
        CS_RCPtr<CS_ProgramMonitor*> previous = *m_programMonitor;
        *m_programMonitor = monitor;
        return previous;
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> recorded = corvane::recordWithTrace(
            getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Component::setProgramMonitor()");
        recorded->respondToSituation(true);
        corvane::throwRecorded(recorded);
    }
}

// Sends a request whose reply is a status and reads the status; error holds the peer's error
// code when the status is false.
bool CS_Component::exchangeStatus(CS_RequestId id, std::function<void(CS_Channel&)> const& writeArguments,
                                  int timeout, unsigned int& error)
{
    CS_OutRequest request(CS_RCPtr<CS_Component*>(this), id);
    CS_Channel* channel = request.channel();
    if (writeArguments)
        writeArguments(*channel);
    CS_InRequest reply(request);
    request.execute(reply, timeout);
    bool ok = channel->readBoolean();
    error = ok ? 0 : static_cast<unsigned int>(channel->readInt());
    reply.release();
    request.release();
    return ok;
}

void CS_Component::sendSimpleStatusRequest(CS_RequestId id, int timeout, wchar_t const* trace)
{
    try {
        unsigned int error = 0;
        if (!exchangeStatus(id, nullptr, timeout, error)) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            corvane::throwCode(static_cast<int>(error), monitor);
        }
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry, trace, timeout);
    }
}

void CS_Component::suspend(int timeout)
{
    sendSimpleStatusRequest(Suspend, timeout, L"Stack Trace: CS_Component::suspend (timeout = %d)");
}

void CS_Component::refresh(int timeout)
{
    sendSimpleStatusRequest(Refresh, timeout, L"Stack Trace: CS_Component::refresh (timeout = %d)");
}

void CS_Component::soloClient(int timeout)
{
    sendSimpleStatusRequest(SoloClient, timeout, L"Stack Trace: CS_Component::soloClient (timeout = %d)");
}

void CS_Component::resume(ClientRoles const& roles, int timeout)
{
    try {
        bool asInt = peerComponentRevision() >= RevisionWithRolesAsInt;
        unsigned int error = 0;
        bool ok = exchangeStatus(
            Resume,
            [&roles, asInt](CS_Channel& channel) {
                if (asInt)
                    channel.writeInt(roles.m_roles);
                else
                    channel.write(static_cast<unsigned char>((roles.m_roles >> 1) & 1));
            },
            timeout, error);
        if (!ok) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            monitor->setLastError(error);
            corvane::throwRecorded(monitor);
        }
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_Component::resume (clientRoles = %d, timeout = %d)", roles.m_roles,
                                  timeout);
    }
}

void CS_Component::processEvent(Event event, int timeout)
{
    try {
        unsigned int error = 0;
        bool ok = exchangeStatus(ProcessEvent, [event](CS_Channel& channel) { channel.writeInt(event); }, timeout, error);
        if (!ok) {
            CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
            monitor->setLastError(error);
            corvane::throwRecorded(monitor);
        }
    } catch (...) {
        corvane::rethrowWithTrace(getProgramMonitor(), corvane::TraceEntry,
                                  L"Stack Trace: CS_Component::processEvent (event = %d, timeout = %d)", event, timeout);
    }
}

bool CS_Component::isConnected(int timeout)
{
    if (m_inactive)
        return false;
    try {
        m_pingSentTime = getCurrentTimeInNanoseconds();
        CS_OutRequest request(CS_RCPtr<CS_Component*>(this), Ping);
        CS_InRequest reply(request);
        request.execute(reply, timeout);
        int answer = request.channel()->readInt();
        m_pingAnsweredTime = getCurrentTimeInNanoseconds();
        m_roundTripTime = m_pingAnsweredTime - m_pingSentTime;
        reply.release();
        request.release();
        return answer != 0;
    } catch (...) {
        corvane::recordWithTrace(getProgramMonitor(), corvane::TraceEntry, L"Stack Trace: CS_Component::isConnected ()");
        return false;
    }
}

bool CS_Component::setVersionsOfClassesInPeerProcess(CS_ClassVersionMap& map, MethodExecuteOptions options)
{
    try {
        if ((options & (ExecuteLocally | ExecuteRemotely)) == 0)
            corvane::throwCode(corvane::msg::MissingArgument, getProgramMonitor());
        if (options & ExecuteRemotely) {
            CS_OutRequest request(CS_RCPtr<CS_Component*>(this), SetPeerVersions);
            map >> request.channel();
            request.execute();
            request.release();
        }
        if (options & ExecuteLocally) {
            CS_ClassVersionMap* own = m_peerClassVersions.load();
            if (own == nullptr) {
                std::unique_ptr<CS_ClassVersionMap> made(new (std::nothrow) CS_ClassVersionMap());
                if (!made)
                    corvane::throwCode(corvane::msg::OutOfMemory, getProgramMonitor());
                own = made.get();
                {
                    Synchronized lock(m_mutex);
                    m_peerVersionMaps.push_back(std::move(made));
                }
                m_peerClassVersions.store(own);
            }
            own->copy(map);
        }
        return true;
    } catch (...) {
        corvane::recordCaughtFailure(getProgramMonitor())
            ->recordSituation(corvane::TraceDetail, FrameworkModule, corvane::msg::PeerVersionsNotSet, L"%ls%ls",
                              shownName(getLocalClassName(), L"null"), shownName(getRemoteClassName(), L"null"));
        return false;
    }
}
