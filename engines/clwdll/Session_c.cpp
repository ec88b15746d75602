#include "clwdll/Session_c.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Utils/QvpUtl/QvpWriteUtl.h"
#include "clwdll/ClientSideCachedPassword_UNIX.h"
#include "clwdll/MAC/BaseWindowRequest.h"
#include "clwdll/SessionRootWindowAccess.h"
#include "clwdll/TimeZoneInformation.h"
#include "clwdll/TimeZoneKeys.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ChannelListener.h"
#include "cs/component/CS_ChannelProcessorSDL.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/SDL/MainThreadCall.h"
#include "jutl/SDL/UserEvents.h"

wchar_t const* const Session_c::m_className = L"Corvane::QVP::Client";
wchar_t const* const Session_c::m_peerClassName = L"Corvane::QVP::Server";

namespace {

constexpr long SessionModule = 0x80000008;
constexpr long ShellModule = 0x82000000;
constexpr corvane::FailureRecording InitRecording{10, corvane::FrameworkModule, 9, corvane::FrameworkModule};

using SessionMap = TObjectMap<unsigned long, void*>;

// The session map and the lock under which a lookup takes its reference: a session being
// destroyed takes its entries out under the same lock before anything of it is freed, and a
// session whose count has fallen to zero is refused by the reference itself.
std::mutex g_mapLock;
SessionMap* g_sessions = nullptr;
SessionRootWindowAccess g_rootWindowAccess;

// What a destroyed session leaves for the main thread: the base window of a framed session and
// the channel processors, whose queued events name them. Unless cleared away, the processors
// are deleted where the last holder lets go and the window is left to SDL's end, since only the
// main thread may touch it.
class SessionRemains {
public:
    explicit SessionRemains(SDL_Window* framedWindow) : m_framedWindow(framedWindow) {}

    void adopt(CS_ChannelProcessorSDL* processor) { m_processors.emplace_back(processor); }

    // Main thread: paints the framed window white, shows that and destroys it; deletes the
    // processors.
    void clearAway()
    {
        if (m_framedWindow != nullptr) {
            ClearAwayBaseWindow(m_framedWindow);
            m_framedWindow = nullptr;
        }
        m_processors.clear();
    }

private:
    SDL_Window* m_framedWindow;
    std::vector<std::unique_ptr<CS_ChannelProcessorSDL>> m_processors;
};

} // namespace

Session_c::Session_c()
{
    m_processors.reset(new (std::nothrow) ProcessorMap(20));
    if (!m_processors)
        throw CS_Exception(corvane::msg::OutOfMemory);
    m_cachedPassword.reset(new (std::nothrow) ClientSideCachedPassword_UNIX());
    if (!m_cachedPassword)
        CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(corvane::RecordError, SessionModule,
                                                                   corvane::msg::NoCachedPasswordStore, L"%u", ENOMEM);
}

Session_c::~Session_c()
{
    leaveSessionMap();
    m_connectInfo = nullptr;
    auto remains = std::make_shared<SessionRemains>(m_window.framed ? m_rootWindow : nullptr);
    m_rootWindow = nullptr;
    m_hostName = UTL_String();
    m_cachedPassword.reset();
    ProcessorMap::IdIterator ids(m_processors.get());
    unsigned long id = 0;
    while (ids.next(&id)) {
        void* processor = nullptr;
        if (m_processors->remove(id, &processor))
            remains->adopt(static_cast<CS_ChannelProcessorSDL*>(processor));
    }
    // The destructor may run on any thread, the main thread included, within one of the
    // processors' own turns: the window and the processors are cleared away by the main loop
    // once it has handled the events queued so far. Once the loop has ended no event is
    // handled any more; on the main thread the window is then cleared away here as well.
    if (!VL_QueueOnMainThread([remains] { remains->clearAway(); }) && VL_IsMainThread())
        remains->clearAway();
}

bool Session_c::release()
{
    leaveSessionMap();
    return CS_Component::release();
}

void Session_c::leaveSessionMap()
{
    std::vector<unsigned long> ids;
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        if (g_sessions == nullptr)
            return;
        SessionMap::Iter entries(g_sessions);
        unsigned long id = 0;
        void* value = nullptr;
        while (entries.next(&id, &value)) {
            if (value == this)
                ids.push_back(id);
        }
        for (unsigned long each : ids)
            g_sessions->remove(each);
    }
    for (unsigned long id : ids) {
        // The listener under the id is this session's processor, which the processor map owns.
        CS_ChannelListener* listener = nullptr;
        removeListener(static_cast<int>(id), &listener);
        CS_ProgramMonitor::getDefaultMonitor()->respondToSituation(
            corvane::TraceDetail, ShellModule, corvane::msg::TextMessage, L"%s",
            UTL_String(100, L"Removing session %d from client session map.", static_cast<int>(id)).w_str());
    }
}

void Session_c::init()
{
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        if (g_sessions == nullptr)
            g_sessions = new SessionMap(2);
    }
    InstallBaseWindowHandler();
    SetRootWindowAccess(&g_rootWindowAccess);
}

void Session_c::destroy()
{
    // Only this module's accessors are taken away.
    if (IRootWindowAccess* previous = SetRootWindowAccess(nullptr); previous != &g_rootWindowAccess)
        SetRootWindowAccess(previous);
    RemoveBaseWindowHandler();
    std::lock_guard<std::mutex> lock(g_mapLock);
    delete g_sessions;
    g_sessions = nullptr;
}

CS_RCPtr<Session_c*> Session_c::lookup(unsigned int sessionId)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    void* session = nullptr;
    if (g_sessions == nullptr || !g_sessions->lookup(sessionId, &session))
        return {};
    return CS_RCPtr<Session_c*>(static_cast<Session_c*>(session));
}

bool Session_c::registerSession(unsigned int sessionId)
{
    std::lock_guard<std::mutex> lock(g_mapLock);
    return g_sessions != nullptr && g_sessions->add(sessionId, this);
}

bool Session_c::init(tagSC_ClientConnectInfo* info, wchar_t const* hostName, bool compressed, bool quietClose)
{
    m_quietClose = quietClose;
    m_connectInfo = info;
    m_status &= ~StatusMessageShown;
    m_hostName = UTL_String(hostName != nullptr ? hostName : L"");
    CS_RCPtr<CS_ProgramMonitor*> monitor = getProgramMonitor();
    try {
        if (info == nullptr)
            throw CS_Exception(corvane::msg::MissingObject);
        const std::string commandLine = UTL_String(info->commandLine.c_str()).c_str();
        info->capabilities = tagClientCapabilities{};
        determineClientCapabilities(commandLine.c_str(), &info->capabilities);
        m_window.backingStore = (info->capabilities.optionFlags & 0x1000) != 0 ? 1 : 0;
        if (compressed)
            info->capabilities.optionFlags |= 0x2000;
        reportClient();
    } catch (...) {
        monitor = corvane::recordCaughtFailure(monitor, InitRecording);
        monitor->recordSituation(corvane::TraceDetail, corvane::FrameworkModule, corvane::msg::StepFailed, L"%s",
                                 L"Session_c::init");
        monitor->respondToSituation(true);
    }
    return true;
}

void Session_c::reportClient()
{
    tagSC_ClientConnectInfo* info = m_connectInfo;
    CS_OutRequest request(CS_RCPtr<CS_Component*>(this), ReportClient);
    info->timeZone = _CLIENT_TZI{};
    info->timeZone.ZoneId = GetTimeZoneInformation(&info->timeZone);
    getTimeZoneKeyName(&info->timeZone);
    char const* lang = std::getenv("LANG");
    info->localeB = UTL_String(lang != nullptr ? lang : "en_US.UTF-8").w_str();
    info->localeA = info->localeB;
    if (peerRevision() < 1)
        WriteClientInformation(request, info, SC_ClientConnectInfoSchema(1), nullptr);
    request.execute();
    request.release();
}

int Session_c::peerRevision()
{
    CS_Version version;
    if (!lookupVersionOfRemoteClass(version))
        throw CS_Exception(corvane::msg::MissingObject);
    return version.getRevisionNumber();
}

void Session_c::processRequest(CS_InRequest& request)
{
    m_status &= ~StatusMessageShown;
    switch (request.getRequestId()) {
    case CloseSession:
        return onCloseSession(request);
    case AttachSession:
        return onAttachSession(request);
    case KeepCachedPassword:
        return onKeepCachedPassword(request);
    case ReturnCachedPassword:
        return onReturnCachedPassword(request);
    case GetClientInformation:
        return onGetClientInformation(request);
    case GetClientPrinterData:
        return onGetClientPrinterData(request);
    case ForgetCachedPassword:
        return onForgetCachedPassword(request);
    case TransferClientLogs:
        return onTransferClientLogs(request);
    case ConfigureClientLogging:
        return onConfigureClientLogging(request);
    // Native-application requests, which this client does not serve: what they carry is dropped.
    case 14:
    case 15:
    case 16:
    case 18:
    case 24:
        request.release();
        return;
    case 19:
        request.readUTF();
        request.release();
        return;
    case 20:
        request.channel()->readBoolean();
        request.release();
        return;
    default:
        CS_Component::processRequest(request);
    }
}

int Session_c::waitForChannelProcessors(unsigned int ms)
{
    int result = 0;
    ProcessorMap::IdIterator ids(m_processors.get());
    unsigned long id = 0;
    while (ids.next(&id)) {
        void* processor = nullptr;
        if (m_processors->lookup(id, &processor))
            result = static_cast<CS_ChannelProcessorSDL*>(processor)->waitForChannelProcessorTermination(ms);
    }
    return result;
}

UTL_String Session_c::GetHostName() const
{
    return m_hostName;
}

void Session_c::getTimeZoneKeyName(_CLIENT_TZI* timeZone)
{
    findTimeZoneKeyName(timeZone);
}
