#include "dc/DisplayClient.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "dc/DCObjectFactory.h"
#include "dc/EventSession.h"
#include "dc/GlobalData.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "dc/RootWin.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "dc/requests/DCRequests.h"
#include "dc/requests/WndGfxTarget.h"
#include "jutl/SDL/MainThreadCall.h"
#include "jutl/SDL/UserEvents.h"

unsigned int eventSessionId = 0;

wchar_t const* const DisplayClient::m_className = L"Corvane::QVP::DisplayClient";
wchar_t const* const DisplayClient::m_peerClassName = L"Corvane::QVP::DisplayServer";

namespace {

constexpr char InvalidRequestLine[] = "Invalid requestID passed to DisplayClient::processRequest";
constexpr char CaughtExceptionLine[] = "Caught exception in DisplayClient::processRequest";

constexpr int SessionStart = -11;
constexpr int Batch = -43;
constexpr int ClipCursorQuery = -38;
constexpr int ZeroQuery = -37;
constexpr int SystemInfoQuery = -36;
constexpr int RequestFinished = -34;

uint64_t zeroExtended(int value) { return static_cast<uint32_t>(value); }

// A state that other components still use must not keep pointing at one that lets it go.
void forgetComponent(SessionData& state, const DisplayClient* component)
{
    if (state.getDisplayComponent() == component)
        state.setDisplayComponent(nullptr);
    if (state.getMonitorListener() == component)
        state.setMonitorListener(nullptr);
}

}  // namespace

DisplayClient::DisplayClient() = default;

DisplayClient::~DisplayClient() = default;

int DisplayClient::getDataType(int requestId) const
{
    switch (requestId) {
    case -33: case -1: case 0: case 1: case 2: case 4: case 40: case 41:
        return 4;
    case -34: case 6: case 7:
        return 8;
    default:
        return CS_Component::getDataType(requestId);
    }
}

void DisplayClient::initialize()
{
    CS_Component::initialize();
    m_holdsRegistry = GlobalData::addRef(GlobalData::getGlobalData());
}

bool DisplayClient::release()
{
    const bool result = CS_Component::release();
    // The session's part of the release belongs to the main thread: its requests read the state,
    // the model and eventSessionId there without locks, and the last reference on a session's
    // state takes its SDL windows down, which only the main thread may do. A component may be
    // released on any thread (a bridge's dispatcher lets its channels' components go): off the
    // main thread the main loop carries the session's part out once it has handled the events
    // queued so far, holding the component until then. Once the loop has ended the state is left
    // to the process's end, where SDL_Quit takes the windows down. Without a known main thread
    // (no user events registered) it is carried out here.
    if (VL_UserEventTypesRegistered() && !VL_IsMainThread())
        VL_QueueOnMainThread([self = CS_RCPtr<DisplayClient*>(this)] {
            // Empty only for a component whose count had already fallen to zero.
            if (self)
                self->releaseSession();
        });
    else
        releaseSession();
    return result;
}

void DisplayClient::releaseSession()
{
    if (eventSessionId == m_sessionId)
        eventSessionId = 0;
    SessionData* state = std::exchange(m_state, nullptr);
    m_model = nullptr;
    m_modelTarget.reset();
    GlobalData* registry = GlobalData::findGlobalData();
    if (registry == nullptr || !std::exchange(m_holdsRegistry, false))
        return;
    if (state != nullptr) {
        forgetComponent(*state, this);
        state->ForceRedraw();
        state->removeRef();
    }
    GlobalData::release(registry);
}

int DisplayClient::tag() const
{
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
}

int DisplayClient::peerRevision()
{
    CS_Version version;
    try {
        if (lookupVersionOfClassInPeerProcess(m_peerClassName, version))
            return version.getRevisionNumber();
    } catch (CS_Exception const&) {
        // No version map up the tree: the revision is not known.
    }
    return -1;
}

bool DisplayClient::onProcessEvent(Event event)
{
    switch (event) {
    case 2:
        return true;
    case 1:
        clearClientObjects();
        return true;
    default:
        getProgramMonitor()->setLastError(corvane::msg::MissingArgument);
        return false;
    }
}

void DisplayClient::clearClientObjects()
{
    if (m_model != nullptr)
        m_model->ClearClientMaps();
}

void DisplayClient::processRequest(int requestId, CS_Channel* channel)
{
    if (channel == nullptr)
        return;
    try {
        if (m_batchDepth == 0)
            m_revision = peerRevision();
        dispatch(requestId, *channel);
    } catch (...) {
        std::puts(CaughtExceptionLine);
    }
}

void DisplayClient::dispatch(int requestId, CS_Channel& channel)
{
    switch (requestId) {
    case SessionStart:
        startSession(channel);
        return;
    case Batch:
        runBatch(channel);
        return;
    case ClipCursorQuery:
        replyClipCursor(channel);
        return;
    case ZeroQuery:
        channel.readInt();
        channel.readInt();
        replyZero(channel);
        return;
    case SystemInfoQuery:
        replySystemInfo(channel);
        return;
    case RequestFinished:
        onRequestFinished(&channel);
        return;
    default:
        break;
    }
    SessionData& session = state();
    DCFieldReader fields(&channel, session.getPointContext(), session.getSizeContext());
    DCRequestContext context{fields, session, requestTarget(), m_revision};
    if (DCRunRequest(requestId, context) == DCRequestResult::Invalid)
        std::puts(InvalidRequestLine);
}

SessionData& DisplayClient::state()
{
    if (m_state != nullptr)
        return *m_state;
    return *GlobalData::getGlobalData()->getSessionData(m_sessionId);
}

DCRequestTarget* DisplayClient::requestTarget()
{
    if (m_state == nullptr)
        return nullptr;
    return m_target != nullptr ? m_target : m_modelTarget.get();
}

void DisplayClient::startSession(CS_Channel& channel)
{
    const unsigned int sessionId = static_cast<unsigned int>(channel.readInt());
    channel.readInt();
    const int lagThreshold = channel.readInt();
    const int byteRateTolerance = channel.readInt();
    const int requestRateTolerance = channel.readInt();
    const int reportsPerSecond = channel.readInt();

    m_sessionId = sessionId;
    eventSessionId = sessionId;
    GlobalData* registry = GlobalData::getGlobalData();
    const bool isNew = !registry->checkSessionData(sessionId);
    SessionData* session = registry->getSessionData(sessionId);
    session->addRef();
    // A component started again keeps one reference, on its latest session.
    if (m_state != nullptr) {
        if (m_state != session)
            forgetComponent(*m_state, this);
        m_state->removeRef();
    }
    m_state = session;
    if (isNew) {
        session->setDisplayComponent(this);
        session->setMonitorListener(this);
        DCProcessingData& processing = *session->getProcessingData();
        processing.lagThreshold = zeroExtended(lagThreshold);
        processing.byteRateTolerance = zeroExtended(byteRateTolerance);
        processing.requestRateTolerance = zeroExtended(requestRateTolerance);
        processing.reportsPerSecond = zeroExtended(reportsPerSecond);
        session->SetServerSideKeyMapping(false);
        session->SetScaleOnResize(IsScaleOnResize(sessionId));
    }
    if (session->getGraphics() == nullptr) {
        auto* model = new WndGfxImpl(sessionId);
        // The model makes windows only for a non-zero application id: a tag of 0 (an address
        // whose low 32 bits are 0, as the thread sanitizer's allocator gives) stands for the
        // component by its whole address instead.
        model->setApplicationId(tag() != 0 ? tag() : static_cast<long>(reinterpret_cast<intptr_t>(this)));
        session->setGraphics(model);
    }
    m_model = dynamic_cast<WndGfxImpl*>(session->getGraphics());
    m_modelTarget = m_model != nullptr ? std::make_unique<WndGfxTarget>(*m_model) : nullptr;
    if (session->getBackingStore() == nullptr)
        session->createBackingStore(sessionId);
    nativeSetupKeyMapping();
    if (session->getTopLevelSurface() == nullptr) {
        auto* screen = new gfxSurfaceRIP();
        screen->init(sessionId);
        screen->createTopLevelSurface();
        session->setTopLevelSurface(screen);
    }
}

void DisplayClient::replyClipCursor(CS_Channel& channel)
{
    DCRect clip;
    const bool set = m_model != nullptr && m_model->getClipCursor(&clip);
    if (!prepareReply(&channel))
        throw std::runtime_error("no reply to the clip-cursor query");
    channel.write(static_cast<unsigned char>(set ? 1 : 0));
    if (set) {
        channel.writeInt(static_cast<int>(clip.left));
        channel.writeInt(static_cast<int>(clip.top));
        channel.writeInt(static_cast<int>(clip.right));
        channel.writeInt(static_cast<int>(clip.bottom));
    }
    channel.flush();
}

void DisplayClient::replyZero(CS_Channel& channel)
{
    if (!prepareReply(&channel))
        throw std::runtime_error("no reply to request -37");
    channel.writeInt(0);
    channel.flush();
}
