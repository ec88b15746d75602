#include "cs/component/CS_ChannelProcessorSDL.h"

#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_ConnectionActions.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "jutl/LookAlikes.h"
#include "jutl/SDL/UserEvents.h"
#include "jutl/Synchronized.h"

using corvane::FrameworkModule;

namespace {

using ChannelHolder = CS_RCPtr<CS_Channel*>;
// The channel is held as well as its owner: the event may be handled after the owner has let go
// of the channel.
using ClosedChannel = std::pair<CS_RCPtr<CS_Component*>, CS_RCPtr<CS_Channel*>>;
using EndedConnection = std::pair<std::unique_ptr<CS_ConnectionActions::EndedConnection>, Signal*>;

// Holds the channel's read lock for one request.
class ReadHold {
public:
    explicit ReadHold(CS_Channel& channel) : m_channel(channel), m_held(channel.startReading(CS_ChannelProcessorSDL::ReadLockWait)) {}
    ~ReadHold()
    {
        if (m_held)
            m_channel.stopReading();
    }
    ReadHold(ReadHold const&) = delete;
    ReadHold& operator=(ReadHold const&) = delete;

    bool held() const { return m_held; }

private:
    CS_Channel& m_channel;
    bool m_held;
};

bool hasData(CS_Channel& channel)
{
    return channel.getOwner() && channel.available() > 0;
}

// The processors that exist: an event may still be queued for a processor that has been deleted
// since it was posted. Processors are made on other threads, so the set has a lock of its own.
std::mutex g_liveLock;
std::unordered_set<CS_ChannelProcessorSDL const*> g_live;

bool isLive(CS_ChannelProcessorSDL const* processor)
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    return g_live.count(processor) != 0;
}

}  // namespace

CS_ChannelProcessorSDL::CS_ChannelProcessorSDL(Clock clock) : m_clock(clock != nullptr ? clock : &GetTickCount)
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.insert(this);
}

CS_ChannelProcessorSDL::~CS_ChannelProcessorSDL()
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.erase(this);
}

bool CS_ChannelProcessorSDL::initialize()
{
    Signal started;
    m_startSignal = &started;
    started.reset();
    bool running = start();
    if (running)
        started.wait();
    wait();
    m_startSignal = nullptr;
    return running;
}

void CS_ChannelProcessorSDL::run()
{
    if (m_startSignal != nullptr)
        m_startSignal->set();
}

void CS_ChannelProcessorSDL::selectConnectionListener(CS_Connection* connection)
{
    if (connection == nullptr)
        return;
    Synchronized lock(m_mutex);
    // Selected once: a second selection would take the processor itself for the listener it
    // replaced and pass the connection's end on to itself.
    if (m_listenerSelected)
        return;
    m_previousListener = CS_ConnectionActions::selectListener(*connection, this);
    m_listenerSelected = true;
}

void CS_ChannelProcessorSDL::connectionInitialized(CS_RCPtr<CS_Connection*> const& connection)
{
    CS_ConnectionListener* previous;
    {
        Synchronized lock(m_mutex);
        previous = m_previousListener;
    }
    if (previous != nullptr)
        previous->connectionInitialized(connection);
}

void CS_ChannelProcessorSDL::connectionEnded(CS_RCPtr<CS_Connection*> const& connection)
{
    m_connectionEndedSignal.reset();
    auto* ended = new EndedConnection(CS_ConnectionActions::holdEnded(connection), &m_connectionEndedSignal);
    if (post(ConnectionEnded, ended))
        m_connectionEndedSignal.wait(ConnectionEndWait);
    CS_ConnectionListener* previous;
    {
        Synchronized lock(m_mutex);
        previous = m_previousListener;
        m_previousListener = nullptr;
    }
    if (previous != nullptr)
        previous->connectionEnded(connection);
}

void CS_ChannelProcessorSDL::dataAvailable(CS_Channel* channel, int)
{
    if (channel == nullptr || isProcessingRequestsOnChannel(channel))
        return;
    post(ServeChannel, new ChannelHolder(channel));
}

bool CS_ChannelProcessorSDL::channelClosed(CS_Channel* channel)
{
    if (channel != nullptr)
        post(ChannelClosed, new ClosedChannel(channel->getOwner(), CS_RCPtr<CS_Channel*>(channel)));
    return true;
}

// Takes the data: an event that cannot be posted deletes it.
bool CS_ChannelProcessorSDL::post(EventCode code, void* data)
{
    SDL_Event event{};
    event.type = static_cast<Uint32>(ChannelProcessorEventId);
    event.user.code = code;
    event.user.data1 = this;
    event.user.data2 = data;
    if (ChannelProcessorEventId >= 0 && SDL_PushEvent(&event) == 1)
        return true;
    freeRecord(code, data);
    return false;
}

void CS_ChannelProcessorSDL::freeRecord(int code, void* data)
{
    switch (code) {
    case ServeChannel:
        delete static_cast<ChannelHolder*>(data);
        break;
    case ChannelClosed:
        delete static_cast<ClosedChannel*>(data);
        break;
    case ConnectionEnded:
        delete static_cast<EndedConnection*>(data);
        break;
    default:
        break;
    }
}

int CS_ChannelProcessorSDL::waitForChannelProcessorTermination(unsigned int ms)
{
    return static_cast<int>(m_terminationSignal.wait(ms));
}

void CS_ChannelProcessorSDL::beginProcessingRequests(CS_Channel* channel)
{
    Synchronized lock(m_mutex);
    if (m_channelInProgress != nullptr && m_channelInProgress != channel)
        corvane::throwCode(corvane::msg::MissingObject, CS_ProgramMonitor::getDefaultMonitor());
    m_channelInProgress = channel;
}

void CS_ChannelProcessorSDL::endProcessingRequests()
{
    Synchronized lock(m_mutex);
    m_channelInProgress = nullptr;
}

bool CS_ChannelProcessorSDL::isProcessingRequestsOnChannel(CS_Channel* channel)
{
    Synchronized lock(m_mutex);
    return m_channelInProgress == channel;
}

// ---- the main thread ----

void CS_ChannelProcessorSDL::processEvent(SDL_Event const& event)
{
    // Processors are deleted on this thread while the loop runs (the session queues their
    // deletion behind their events), so one found live stays so while its event is handled.
    auto* processor = static_cast<CS_ChannelProcessorSDL*>(event.user.data1);
    if (processor == nullptr || !isLive(processor)) {
        freeRecord(event.user.code, event.user.data2);
        return;
    }
    processor->handle(event);
}

void CS_ChannelProcessorSDL::handle(SDL_Event const& event)
{
    try {
        switch (event.user.code) {
        case ServeChannel:
            serveChannel(event);
            break;
        case ChannelClosed: {
            std::unique_ptr<ClosedChannel> closed(static_cast<ClosedChannel*>(event.user.data2));
            if (closed && closed->first && closed->second)
                closed->first->destroyChannel(closed->second->getId());
            break;
        }
        case ConnectionEnded: {
            std::unique_ptr<EndedConnection> ended(static_cast<EndedConnection*>(event.user.data2));
            if (ended) {
                if (ended->first)
                    ended->first->destroy();
                if (ended->second != nullptr)
                    ended->second->set();
            }
            post(ProcessorFinished, nullptr);
            break;
        }
        case ProcessorFinished:
            m_terminationSignal.set();
            break;
        default:
            break;
        }
    } catch (...) {
        endProcessingRequests();
        corvane::recordWithTrace(CS_ProgramMonitor::getDefaultMonitor(), corvane::TraceDetail,
                                 L"Stack Trace: CS_ChannelProcessorMAC::processEvent()");
    }
}

void CS_ChannelProcessorSDL::serveChannel(SDL_Event const& event)
{
    std::unique_ptr<ChannelHolder> holder(static_cast<ChannelHolder*>(event.user.data2));
    CS_Channel* channel = holder ? static_cast<CS_Channel*>(*holder) : nullptr;
    if (channel == nullptr)
        return;
    beginProcessingRequests(channel);
    bool again = serveTurn(*channel);
    endProcessingRequests();
    // Data whose notification came while the turn ran posted nothing: look once more.
    if (again || hasData(*channel))
        post(ServeChannel, holder.release());
}

bool CS_ChannelProcessorSDL::serveTurn(CS_Channel& channel)
{
    unsigned long long started = m_clock();
    while (hasData(channel)) {
        ReadHold hold(channel);
        // The channel is never read without its read lock; its turn comes again.
        if (!hold.held())
            return true;
        try {
            CS_InRequest::dispatch(CS_RCPtr<CS_Channel*>(&channel));
        } catch (CS_Exception& e) {
            e.getProgramMonitor()->respondToSituation(true);
        }
        if (m_clock() - started >= TurnLength)
            return hasData(channel);
    }
    return false;
}
