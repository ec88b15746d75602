#include "jutl/SDL/MainThreadCall.h"

#include "jutl/SDL/UserEvents.h"
#include "jutl/Signal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One call's state, shared by the caller and the event that carries it. Pending → Running → Done
// on the main thread; Pending → Abandoned by the caller that gives up or by the loop's end. Only
// a Pending call may start to run, so an abandoned one never runs.
struct MainThreadCallRecord {
    enum class State { Pending, Running, Done, Abandoned };
    std::function<void()> work;
    State state = State::Pending;
};

using RecordHandle = std::shared_ptr<MainThreadCallRecord>;

// What the calls share. Another thread may still wait on the condition while the program exits
// (exit() on the main thread while the clipboard's watcher waits for its call, which waits again
// each time it looks at its stop signal): destroying the condition then waits for waiters that
// never all leave, so the state is never destroyed.
struct Calls {
    std::mutex lock;                 // guards every record's state, the queued records and the end
    std::condition_variable changed;
    bool ended = false;
    std::vector<RecordHandle> queued;
};

Calls& calls()
{
    static Calls* const shared = new Calls();
    return *shared;
}

void forget(const RecordHandle& record)
{
    std::vector<RecordHandle>& queued = calls().queued;
    queued.erase(std::remove(queued.begin(), queued.end(), record), queued.end());
}

// Queues the event that carries the record (under the calls' lock); false when the loop has ended
// or the event cannot be posted.
bool post(const RecordHandle& record)
{
    if (calls().ended || !VL_UserEventTypesRegistered())
        return false;
    SDL_Event event{};
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.code = SessionEventMainThreadCall;
    event.user.data1 = new RecordHandle(record);
    calls().queued.push_back(record);
    if (SDL_PushEvent(&event) != 1) {
        forget(record);
        delete static_cast<RecordHandle*>(event.user.data1);
        return false;
    }
    return true;
}

// How long the caller waits on the condition between two looks at its stop signal.
constexpr auto StopPollInterval = std::chrono::milliseconds(10);

} // namespace

bool VL_CallOnMainThread(std::function<void()> work, unsigned int ms, Signal* stop)
{
    if (VL_IsMainThread()) {
        {
            std::lock_guard guard(calls().lock);
            if (calls().ended)
                return false;
        }
        work();
        return true;
    }
    auto record = std::make_shared<MainThreadCallRecord>();
    record->work = std::move(work);
    Calls& shared = calls();
    std::unique_lock lock(shared.lock);
    if (!post(record))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (record->state == MainThreadCallRecord::State::Pending) {
        if (stop != nullptr && stop->wait(0) == 0)
            break;
        auto until = std::chrono::steady_clock::now() + StopPollInterval;
        if (ms != 0xFFFFFFFFu) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            until = std::min(until, deadline);
        }
        shared.changed.wait_until(lock, until);
    }
    if (record->state == MainThreadCallRecord::State::Pending) {
        record->state = MainThreadCallRecord::State::Abandoned;
        forget(record);
        return false;
    }
    shared.changed.wait(lock, [&] { return record->state != MainThreadCallRecord::State::Running; });
    return record->state == MainThreadCallRecord::State::Done;
}

bool VL_QueueOnMainThread(std::function<void()> work)
{
    auto record = std::make_shared<MainThreadCallRecord>();
    record->work = std::move(work);
    bool queued;
    {
        std::lock_guard guard(calls().lock);
        queued = post(record);
    }
    // Unqueued work is destroyed here, outside the lock, since its destructor may do anything.
    return queued;
}

void VL_ServiceMainThreadCall(const SDL_Event& event)
{
    std::unique_ptr<RecordHandle> handle(static_cast<RecordHandle*>(event.user.data1));
    if (!handle)
        return;
    RecordHandle record = *handle;
    {
        std::lock_guard guard(calls().lock);
        forget(record);
        if (record->state != MainThreadCallRecord::State::Pending || calls().ended)
            return;
        record->state = MainThreadCallRecord::State::Running;
    }
    record->work();
    // Only this thread touches a running call's work; what it owns is freed outside the lock.
    record->work = nullptr;
    {
        std::lock_guard guard(calls().lock);
        record->state = MainThreadCallRecord::State::Done;
    }
    calls().changed.notify_all();
}

void VL_EndMainThreadCalls()
{
    Calls& shared = calls();
    {
        std::lock_guard guard(shared.lock);
        shared.ended = true;
        for (auto& record : shared.queued)
            record->state = MainThreadCallRecord::State::Abandoned;
        shared.queued.clear();
    }
    shared.changed.notify_all();
    // Free the records of the code-5 events still queued; other events go back in their order.
    if (!VL_UserEventTypesRegistered())
        return;
    const auto type = static_cast<Uint32>(SessionComponentEventId);
    std::vector<SDL_Event> others;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, type, type) == 1) {
        if (event.user.code == SessionEventMainThreadCall)
            delete static_cast<RecordHandle*>(event.user.data1);
        else
            others.push_back(event);
    }
    for (auto& other : others)
        SDL_PushEvent(&other);
}

void VL_ResumeMainThreadCalls()
{
    std::lock_guard guard(calls().lock);
    calls().ended = false;
}
