#pragma once
// The thread implementation every RCThread gets: a POSIX thread, with the priority of the process.

#include "cs/runtime/ThreadImplPthread.h"

namespace corvane {

class ThreadImplMac : public ThreadImplPthread {
public:
    using ThreadImplPthread::ThreadImplPthread;

    int getPriority() const override;
    void setPriority(int priority) override;
    // Throws corvane::Exception "CreateThread failed with error %d" with pthread_create's error.
    void start() override;
};

} // namespace corvane
