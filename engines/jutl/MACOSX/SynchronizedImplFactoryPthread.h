#pragma once
// The POSIX-threads factory: new implementations on create, deletion on release.

#include "jutl/SynchronizedImplFactory.h"

// Pairs a create with a release for each of four kinds of object. The pointers are plain, so
// nothing is freed until the caller hands the object to the release of its own kind.
class SynchronizedImplFactoryPthread : public SynchronizedImplFactory {
public:
    MutexImpl* createMutexImpl() override;
    void releaseMutexImpl(MutexImpl* impl) override;
    SignalImpl* createSignalImpl() override;
    void releaseSignalImpl(SignalImpl* impl) override;
    SimpleTimerImpl* createSimpleTimerImpl() override;
    void releaseSimpleTimerImpl(SimpleTimerImpl* impl) override;
    TimedMutexImpl* createTimedMutexImpl() override;
    void releaseTimedMutexImpl(TimedMutexImpl* impl) override;
};
