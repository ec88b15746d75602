/*
 * Checks that the lock, signal and timer objects get their implementations from the installed
 * SynchronizedImplFactory and give them back to it. A counting subclass is put in place of the
 * default factory, passes each request on to the pthread version and keeps a balance. The last
 * test covers the end of the process, when a static object may still own a lock.
 */
#include "jutl/MACOSX/SynchronizedImplFactoryPthread.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"
#include "jutl/SimpleTimer.h"
#include "jutl/TimedMutex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Counts what the front objects take and give back, and makes the real implementations.
class CountingFactory : public SynchronizedImplFactoryPthread {
public:
    // Goes up on create and down on release, so 0 means everything was returned; made only goes up
    // and shows that the objects really came through this factory.
    int live = 0;
    int made = 0;

    MutexImpl* createMutexImpl() override { return count(SynchronizedImplFactoryPthread::createMutexImpl()); }
    void releaseMutexImpl(MutexImpl* impl) override { SynchronizedImplFactoryPthread::releaseMutexImpl(uncount(impl)); }
    SignalImpl* createSignalImpl() override { return count(SynchronizedImplFactoryPthread::createSignalImpl()); }
    void releaseSignalImpl(SignalImpl* impl) override { SynchronizedImplFactoryPthread::releaseSignalImpl(uncount(impl)); }
    SimpleTimerImpl* createSimpleTimerImpl() override
    {
        return count(SynchronizedImplFactoryPthread::createSimpleTimerImpl());
    }
    void releaseSimpleTimerImpl(SimpleTimerImpl* impl) override
    {
        SynchronizedImplFactoryPthread::releaseSimpleTimerImpl(uncount(impl));
    }
    TimedMutexImpl* createTimedMutexImpl() override
    {
        return count(SynchronizedImplFactoryPthread::createTimedMutexImpl());
    }
    void releaseTimedMutexImpl(TimedMutexImpl* impl) override
    {
        SynchronizedImplFactoryPthread::releaseTimedMutexImpl(uncount(impl));
    }

private:
    template <typename T>
    T* count(T* impl)
    {
        ++live;
        ++made;
        return impl;
    }
    template <typename T>
    T* uncount(T* impl)
    {
        // Releasing null gives nothing back, so it must not change the balance.
        if (impl != nullptr)
            --live;
        return impl;
    }
};

TEST(SynchronizedImplFactory, FrontObjectsTakeAndReturnTheirImplementations)
{
    SynchronizedImplFactory* const original = SynchronizedImplFactory::getInstance();
    ASSERT_NE(dynamic_cast<SynchronizedImplFactoryPthread*>(original), nullptr);
    CountingFactory factory;
    // Must come before the objects below are made, and the factory must outlive them, as they
    // return their implementations to it.
    SynchronizedImplFactory::setInstance(&factory);
    {
        Mutex mutex;
        CriticalSection section;
        Signal signal;
        TimedMutex timed;
        SimpleTimer timer;
        // Five front objects, five implementations.
        EXPECT_EQ(factory.live, 5);
    }
    EXPECT_EQ(factory.live, 0);
    EXPECT_EQ(factory.made, 5);
    // Null brings the default factory back. This has to happen before the local factory goes out
    // of scope, or the global pointer would dangle.
    SynchronizedImplFactory::setInstance(nullptr);
    EXPECT_EQ(SynchronizedImplFactory::getInstance(), original);
}

TEST(SynchronizedImplFactory, PthreadReleaseIgnoresNull)
{
    SynchronizedImplFactoryPthread factory;
    factory.releaseMutexImpl(nullptr);
    factory.releaseSignalImpl(nullptr);
    factory.releaseSimpleTimerImpl(nullptr);
    factory.releaseTimedMutexImpl(nullptr);
}

} // namespace

namespace {

// Static storage made before the default factory's first use, so destroyed after every static
// that use made: a lock it still holds at exit meets the factory then.
struct ExitLockHolder {
    std::unique_ptr<Mutex> mutex;
};
// Statics are destroyed in reverse order of construction, so this one goes after a factory that
// was first made during the tests.
ExitLockHolder g_exitLockHolder;

TEST(SynchronizedImplFactory, LocksDestroyedAtExitStillFindTheirFactory)
{
    // The statement runs in a child process, so the parent's holder stays empty. std::exit runs
    // the static destructors, and a crash in them would spoil the expected exit code 0.
    EXPECT_EXIT(
        {
            g_exitLockHolder.mutex = std::make_unique<Mutex>();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
