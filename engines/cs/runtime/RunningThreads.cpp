/*
 * Keeps one process-wide list of threads, guarded by a single mutex, in which a ticket identifies
 * each entry. An entry is added before its thread exists, gets the POSIX handle once the thread
 * runs, may be marked as stopping, and is erased at the end. Erasing wakes the waiters, which then
 * look again for marked entries.
 */
#include "cs/runtime/RunningThreads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace corvane {

namespace {

struct Running {
    RunningThreads::Ticket ticket;
    // Holds a real handle only once started is true; before that it must not be compared.
    pthread_t thread;
    bool started;
    bool stopping;
};

// Lives for the process: threads may end after static objects are destroyed.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Running> threads;
    RunningThreads::Ticket next = 1;

    // Runs change under the lock, so change must not call back into the registry: the mutex is not
    // recursive. An unknown ticket is ignored, which covers a stop request after leave() and the
    // ticket 0 of a thread not yet created, as numbering begins at 1.
    template <class F>
    void update(RunningThreads::Ticket ticket, F&& change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = std::find_if(threads.begin(), threads.end(), [ticket](Running const& r) { return r.ticket == ticket; });
        if (found != threads.end())
            change(found);
    }
};

Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

RunningThreads::Ticket RunningThreads::enter()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const Ticket ticket = r.next++;
    r.threads.push_back({ticket, pthread_t(), false, false});
    return ticket;
}

void RunningThreads::started(Ticket ticket)
{
    registry().update(ticket, [](auto running) {
        running->thread = pthread_self();
        running->started = true;
    });
}

void RunningThreads::stopping(Ticket ticket)
{
    registry().update(ticket, [](auto running) { running->stopping = true; });
}

void RunningThreads::leave(Ticket ticket)
{
    Registry& r = registry();
    r.update(ticket, [&r](auto running) { r.threads.erase(running); });
    r.changed.notify_all();
}

bool RunningThreads::waitForStopping(unsigned int ms)
{
    Registry& r = registry();
    const pthread_t self = pthread_self();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Leaves out the caller's own entry, since a thread waiting for itself would always time out.
    // A marked thread that has not reached started() still counts, because its handle is not known
    // yet.
    return r.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return std::none_of(r.threads.begin(), r.threads.end(), [self](Running const& running) {
            return running.stopping && !(running.started && pthread_equal(running.thread, self));
        });
    });
}

} // namespace corvane
