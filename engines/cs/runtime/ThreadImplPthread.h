#pragma once
// Thread implementation over one POSIX thread.

#include "cs/runtime/ThreadImpl.h"

namespace corvane {

class ThreadImplPthread : public ThreadImpl {
public:
    using ThreadImpl::ThreadImpl;
    // A started thread is asked to stop and, unless joined, detached: it may still be finishing
    // its last steps.
    ~ThreadImplPthread() override;

    pthread_t getThreadId() const override { return m_handle.load(); }
    void sleep(unsigned int ms) override;

    // With ms 0xFFFFFFFF: joins the thread; 0, or 0xFFFFFFFF when the join failed (not started,
    // joined before, the calling thread itself) or the thread's result was 1. Otherwise waits
    // until the loop has ended: 0 once it has, 258 when ms pass first. The caller holds the
    // thread object meanwhile.
    unsigned int wait(unsigned int ms);

protected:
    // Creates the POSIX thread with default attributes; 0 or pthread_create's error.
    int createThread();

private:
    static void* Execute(void* argument);

    std::atomic<pthread_t> m_handle{0};
    std::atomic<bool> m_joined{false};
};

} // namespace corvane
