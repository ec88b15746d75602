/*
 * Runs a queue of counted entries on one thread. Channels report data or their end through
 * dataAvailable and channelClosed, which append an entry and set the work signal; doWork takes one
 * entry a turn and serves the channel, destroys it through its owner, or stops. Entries are added
 * and taken under the queue's mutex, while requests run outside it. stopAll works from another
 * thread, through the registry of live dispatchers, and finishes what is left.
 */
#include "cs/component/MultiChannelRequestDispatcher.h"

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Component.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/Logger.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"
#include "jutl/Synchronized.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

namespace {

wchar_t const* const HandlerFailed = L"Caught an exception while processing requests in MultiChannelRequestDispatcher.";

// The dispatchers whose thread was started and that are not yet destroyed. It lives for the
// process: a dispatcher held by another file's static object is destroyed at exit.
struct LiveDispatchers {
    std::mutex mutex;
    std::vector<MultiChannelRequestDispatcher*> dispatchers;
};

LiveDispatchers& live()
{
    static LiveDispatchers* const registry = new LiveDispatchers;
    return *registry;
}

}  // namespace

// A queued channel, the stop marker, or a closed channel with its owner.
struct MultiChannelRequestDispatcher::Entry {
    enum Kind { Channel, Stop, Closed };

    Kind kind;
    CS_RCPtr<CS_Channel*> channel;
    CS_RCPtr<CS_Component*> owner;
};

MultiChannelRequestDispatcher::MultiChannelRequestDispatcher() = default;

MultiChannelRequestDispatcher::~MultiChannelRequestDispatcher()
{
    {
        LiveDispatchers& registry = live();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.dispatchers.erase(std::remove(registry.dispatchers.begin(), registry.dispatchers.end(), this),
                                   registry.dispatchers.end());
    }
    releaseQueued();
}

void MultiChannelRequestDispatcher::releaseQueued()
{
    // Closed entries are dropped here without destroyChannel, unlike in finishQueued; each turn's
    // references go after takeFront has released the lock.
    while (takeFront()) {
    }
}

void MultiChannelRequestDispatcher::finishQueued()
{
    while (std::optional<Entry> entry = takeFront()) {
        if (entry->kind == Entry::Closed)
            destroyClosed(*entry);
    }
}

void MultiChannelRequestDispatcher::initialize(CS_Channel*)
{
    // The signal, queue and mutex have to exist before start, as the new thread may enter doWork
    // at once.
    m_workSignal = std::make_unique<Signal>();
    m_queue = std::make_unique<std::deque<Entry>>();
    m_queueMutex = std::make_unique<Mutex>();
    start();
    LiveDispatchers& registry = live();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.dispatchers.push_back(this);
}

void MultiChannelRequestDispatcher::stopAll(unsigned int ms)
{
    // Counted holds, taken under the registry's lock, keep each dispatcher alive until it is
    // done with here; one already being destroyed refuses the hold and is passed over.
    std::vector<CS_RCPtr<MultiChannelRequestDispatcher*>> held;
    {
        LiveDispatchers& registry = live();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (MultiChannelRequestDispatcher* dispatcher : registry.dispatchers) {
            CS_RCPtr<MultiChannelRequestDispatcher*> hold(dispatcher);
            if (hold)
                held.push_back(hold);
        }
    }
    // All are asked first and waited for afterwards, so the threads wind down side by side and the
    // waits overlap.
    for (auto const& dispatcher : held)
        dispatcher->stop(0);
    for (auto const& dispatcher : held) {
        // The deadline is set anew for each dispatcher: with ms = 500 and three threads that do
        // not end, the loop waits about 1500 ms in all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!dispatcher->hasStopped() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Runs after a timeout as well; an entry then goes either to this thread or to the
        // dispatcher's, since takeFront removes it under the lock.
        dispatcher->finishQueued();
    }
}

void MultiChannelRequestDispatcher::append(Entry entry, bool front)
{
    {
        Synchronized lock(*m_queueMutex);
        if (front)
            m_queue->push_front(std::move(entry));
        else
            m_queue->push_back(std::move(entry));
    }
    m_workSignal->set();
}

std::optional<MultiChannelRequestDispatcher::Entry> MultiChannelRequestDispatcher::takeFront()
{
    if (!m_queueMutex)
        return std::nullopt;
    Synchronized lock(*m_queueMutex);
    if (m_queue->empty())
        return std::nullopt;
    std::optional<Entry> entry(std::move(m_queue->front()));
    m_queue->pop_front();
    return entry;
}

void MultiChannelRequestDispatcher::dataAvailable(CS_Channel* channel, int)
{
    if (!m_queueMutex || channel == nullptr)
        return;
    // The entry goes in even when the channel is queued already. A surplus one costs a short turn:
    // serve finds nothing available and returns.
    append(Entry{Entry::Channel, channel, CS_RCPtr<CS_Component*>()}, false);
}

bool MultiChannelRequestDispatcher::channelClosed(CS_Channel* channel)
{
    if (!m_queueMutex || channel == nullptr)
        return false;
    // Going to the back, the entry lets data queued earlier for this channel be served before the
    // channel is destroyed, unless a stop comes in between.
    append(Entry{Entry::Closed, channel, channel->getOwner()}, false);
    return true;
}

void MultiChannelRequestDispatcher::onStop()
{
    if (m_queueMutex) {
        Synchronized lock(*m_queueMutex);
        m_queue->push_front(Entry{Entry::Stop, CS_RCPtr<CS_Channel*>(), CS_RCPtr<CS_Component*>()});
    }
    RCThread::onStop();
    // Without this an idle thread would sleep on until IdleWait is over before it saw the marker.
    if (m_workSignal)
        m_workSignal->set();
}

unsigned int MultiChannelRequestDispatcher::doWork(bool&)
{
    // Reset before the queue is looked at: an entry appended after an empty look sets the signal
    // again and ends the wait at once. Resetting after the look could wipe out that signal and
    // leave the entry waiting for up to IdleWait.
    m_workSignal->reset();
    std::optional<Entry> entry = takeFront();
    if (!entry) {
        m_workSignal->wait(IdleWait);
        entry = takeFront();
        if (!entry)
            return 0;
    }
    switch (entry->kind) {
    case Entry::Stop:
        stop(0);
        break;
    case Entry::Closed:
        destroyClosed(*entry);
        break;
    case Entry::Channel:
        // The entry's reference keeps the channel alive until serve returns.
        serve(*entry->channel);
        break;
    }
    return 0;
}

void MultiChannelRequestDispatcher::destroyClosed(Entry const& entry)
{
    if (!entry.owner)
        return;
    try {
        entry.owner->destroyChannel(entry.channel->getId());
    } catch (CS_Exception& e) {
        e.getProgramMonitor()->respondToSituation(true);
    } catch (...) {
        Logger::Default::logError(HandlerFailed);
    }
}

void MultiChannelRequestDispatcher::serve(CS_Channel& channel)
{
    while (!isStopSignalSet()) {
        // A wait that runs out is no failure: the loop looks at the stop signal again and retries,
        // so a busy read lock can delay a stop by up to ReadLockWait.
        if (!channel.startReading(ReadLockWait))
            continue;
        try {
            // A channel whose data cannot even be counted is given up, not asked again at once.
            if (channel.available() < 1) {
                channel.stopReading();
                return;
            }
        } catch (CS_Exception& e) {
            e.getProgramMonitor()->respondToSituation(true);
            channel.stopReading();
            return;
        }
        try {
            CS_InRequest::dispatch(&channel);
            channel.stopReading();
        } catch (CS_Exception& e) {
            e.getProgramMonitor()->respondToSituation(true);
            channel.stopReading();
        } catch (...) {
            // Data still unread after such a failure waits until another entry is queued for the
            // channel.
            Logger::Default::logError(HandlerFailed);
            channel.stopReading();
            return;
        }
    }
}

}  // namespace corvane
