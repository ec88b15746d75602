#pragma once
// Thread implementation over one POSIX thread.

#include "cs/ThreadImpl.h"

namespace corvane {

class ThreadImplPthread : public ThreadImpl {
public:
    using ThreadImpl::ThreadImpl;
    // A started thread is asked to stop and detached: it may still be finishing its last steps.
    ~ThreadImplPthread() override;

    pthread_t getThreadId() const override { return m_handle.load(); }
    void sleep(unsigned int ms) override;

protected:
    // Creates the POSIX thread with default attributes; 0 or pthread_create's error.
    int createThread();

private:
    static void* Execute(void* argument);

    std::atomic<pthread_t> m_handle{0};
};

} // namespace corvane
