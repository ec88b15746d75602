/*
 * Keeps the registered threads in a map by id and runs them in turn on the thread that calls
 * runThreads(). Each pass works through a snapshot of the ids, so threads can be added or removed
 * while it is under way. The snapshot outlives a call that runs out of time, and the next call
 * resumes it. The thread being run is published under its own lock.
 */
#include "cs/runtime/ThreadManager.h"

#include "cs/runtime/Exception.h"
#include "cs/runtime/ThreadImpl.h"
#include "jutl/SimpleTimer.h"
#include "jutl/WaitResult.h"

#include <atomic>

namespace corvane {

namespace {

std::atomic<ThreadManager*> g_instance{nullptr};

} // namespace

ThreadManager* ThreadManager::getInstance()
{
    return g_instance.load();
}

void ThreadManager::setInstance(ThreadManager* manager)
{
    ThreadManager* none = nullptr;
    if (manager == nullptr)
        g_instance.store(nullptr);
    else if (!g_instance.compare_exchange_strong(none, manager))
        throw Exception(L"The thread manager has already been initialized.");
}

ThreadManager::ThreadManager() = default;

ThreadManager::~ThreadManager() = default;

pthread_t ThreadManager::getCurrentThreadID()
{
    // The copied reference keeps the thread object alive after the lock is released, even if
    // runThreads() moves on meanwhile.
    const CS_RCPtr<RCThread*> current = getCurrentThread();
    return current ? current->getThreadId() : pthread_t{};
}

void ThreadManager::addThread(CS_RCPtr<RCThread*> const& thread)
{
    if (!thread || !m_threads.add(thread->getThreadId(), thread))
        throw Exception(L"ThreadManager failed to add thread.");
}

void ThreadManager::removeThread(CS_RCPtr<RCThread*> const& thread)
{
    if (!thread || !m_threads.remove(thread->getThreadId()))
        throw Exception(L"ThreadManager failed to remove thread.");
}

bool ThreadManager::lookupThread(pthread_t id, CS_RCPtr<RCThread*>& thread)
{
    return m_threads.lookup(id, &thread);
}

CS_RCPtr<RCThread*> ThreadManager::getCurrentThread()
{
    std::lock_guard<std::mutex> lock(m_currentLock);
    return m_current;
}

unsigned int ThreadManager::runThreads(unsigned int ms)
{
    const SimpleTimer stopwatch;
    bool more = true;
    while (stopwatch.getElapsedTime() < ms && more) {
        if (!m_snapshot) {
            m_snapshot = std::make_unique<ThreadMap::IdIterator>(&m_threads);
            m_taken = 0;
        }
        const size_t count = m_snapshot->size();
        if (count == 0) {
            m_snapshot.reset();
            return 0xFFFFFFFF;
        }
        // Whole milliseconds: 100 ms for 3 threads gives 33 each, and 2 ms for 3 gives 0. Even
        // with 0, a thread whose delay has passed gets one doWork, as the slice is checked after
        // it.
        const auto slice = static_cast<unsigned int>(ms / count);
        more = false;
        pthread_t id{};
        while (stopwatch.getElapsedTime() < ms && m_snapshot->next(&id)) {
            // Counts ids whose thread has since been removed as well; otherwise the pass would
            // never reach count.
            ++m_taken;
            CS_RCPtr<RCThread*> thread;
            if (lookupThread(id, thread)) {
                {
                    // Held only for the assignment: work that calls getCurrentThread() during
                    // run() would otherwise deadlock.
                    std::lock_guard<std::mutex> lock(m_currentLock);
                    m_current = thread;
                }
                if (thread->run(slice) == ThreadImpl::kSliceUsed)
                    more = true;
                std::lock_guard<std::mutex> lock(m_currentLock);
                m_current.reset();
            }
        }
        // A finished pass drops its snapshot, so the next one also sees threads added since.
        if (m_taken == count)
            m_snapshot.reset();
    }
    return stopwatch.getElapsedTime() > ms ? WAIT_TIMEOUT : 0;
}

} // namespace corvane
