#pragma once
// An optional process-wide owner of the framework's threads: once installed, every new RCThread
// gets its implementation from it and is registered with it, and runThreads runs the registered
// threads cooperatively, each for a share of a time slice, on the calling thread. The client
// installs none, so each RCThread has its own POSIX thread.

#include "cs/CS_RCPtr.h"
#include "cs/RCThread.h"
#include "jutl/ObjectMap.h"

#include <pthread.h>

#include <memory>
#include <mutex>

namespace corvane {

class ThreadImpl;

class ThreadManager {
public:
    using ThreadMap = TObjectMap<pthread_t, CS_RCPtr<RCThread*>>;

    // The installed manager, or null.
    static ThreadManager* getInstance();
    // Installs manager (not owned; it outlives its threads). Throws corvane::Exception "The
    // thread manager has already been initialized." when one is installed; null uninstalls.
    static void setInstance(ThreadManager* manager);

    ThreadManager();
    virtual ~ThreadManager();
    ThreadManager(ThreadManager const&) = delete;
    ThreadManager& operator=(ThreadManager const&) = delete;

    // The id of the thread that runThreads is running now, or 0.
    virtual pthread_t getCurrentThreadID();

    // The implementation of a new RCThread, owned by the manager until it is released; null
    // when none can be made. Its start() makes the thread runnable; its getThreadId() names it
    // among the registered threads.
    virtual ThreadImpl* createThreadImpl(RCThread* thread) = 0;
    virtual void releaseThreadImpl(ThreadImpl* impl) = 0;

    // Registers thread under its id; throws corvane::Exception "ThreadManager failed to add
    // thread." when that fails.
    void addThread(CS_RCPtr<RCThread*> const& thread);
    // Throws corvane::Exception "ThreadManager failed to remove thread." when thread is not
    // registered under its id.
    void removeThread(CS_RCPtr<RCThread*> const& thread);
    // True, with thread set, when a thread is registered under id.
    bool lookupThread(pthread_t id, CS_RCPtr<RCThread*>& thread);
    // The thread that runThreads is running now, or null.
    CS_RCPtr<RCThread*> getCurrentThread();

    // Runs the registered threads for about ms milliseconds: each gets ms divided by their
    // number as its slice, in key order, and a pass starts again while one of them had work
    // left and time remains; a pass cut short by the time goes on from where it stopped at the
    // next call. 0xFFFFFFFF when no thread is registered, 258 when the time ran out, else 0.
    unsigned int runThreads(unsigned int ms);

private:
    ThreadMap m_threads{20};
    // The pass under way: its snapshot of the thread ids, null between passes. Used by the
    // thread that calls runThreads only.
    std::unique_ptr<ThreadMap::IdIterator> m_snapshot;
    size_t m_taken = 0;  // keys of the snapshot taken so far
    std::mutex m_currentLock;
    CS_RCPtr<RCThread*> m_current;  // under m_currentLock
};

} // namespace corvane
