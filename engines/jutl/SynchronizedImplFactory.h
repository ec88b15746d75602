#pragma once
// The process-wide maker of lock, signal and timer implementations. Every front object takes its
// implementation from getInstance() and hands it back to the same factory.

#include "jutl/SynchronizedImpl.h"

class SynchronizedImplFactory {
public:
    virtual ~SynchronizedImplFactory() = default;

    // The installed factory; the POSIX-threads factory unless another was installed.
    static SynchronizedImplFactory* getInstance();
    // Installs another factory (not owned); null goes back to the POSIX-threads one. Objects made
    // before the change must be destroyed before their factory.
    static void setInstance(SynchronizedImplFactory* factory);

    // Each create returns a new implementation; each release destroys one, ignoring null.
    virtual MutexImpl* createMutexImpl() = 0;
    virtual void releaseMutexImpl(MutexImpl* impl) = 0;
    virtual SignalImpl* createSignalImpl() = 0;
    virtual void releaseSignalImpl(SignalImpl* impl) = 0;
    virtual SimpleTimerImpl* createSimpleTimerImpl() = 0;
    virtual void releaseSimpleTimerImpl(SimpleTimerImpl* impl) = 0;
    virtual TimedMutexImpl* createTimedMutexImpl() = 0;
    virtual void releaseTimedMutexImpl(TimedMutexImpl* impl) = 0;
};
