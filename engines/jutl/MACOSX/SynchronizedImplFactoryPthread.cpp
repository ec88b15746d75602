/*
 * Creates the POSIX locks, events and timers on the heap and deletes them again. The caller keeps
 * each object from its create call to the matching release, which must come once; a null pointer
 * may be released, since delete ignores it.
 */
#include "jutl/MACOSX/SynchronizedImplFactoryPthread.h"

#include "jutl/MACOSX/MutexImplPthread.h"
#include "jutl/MACOSX/SignalImplFutex.h"
#include "jutl/MACOSX/SimpleTimerImplPthread.h"
#include "jutl/MACOSX/TimedMutexImplPthread.h"

MutexImpl* SynchronizedImplFactoryPthread::createMutexImpl()
{
    return new MutexImplPthread();
}

void SynchronizedImplFactoryPthread::releaseMutexImpl(MutexImpl* impl)
{
    delete impl;
}

SignalImpl* SynchronizedImplFactoryPthread::createSignalImpl()
{
    // Events come from the futex implementation, not from SignalImplPthread.
    return new SignalImplFutex();
}

void SynchronizedImplFactoryPthread::releaseSignalImpl(SignalImpl* impl)
{
    delete impl;
}

SimpleTimerImpl* SynchronizedImplFactoryPthread::createSimpleTimerImpl()
{
    return new SimpleTimerImplPthread();
}

void SynchronizedImplFactoryPthread::releaseSimpleTimerImpl(SimpleTimerImpl* impl)
{
    delete impl;
}

TimedMutexImpl* SynchronizedImplFactoryPthread::createTimedMutexImpl()
{
    return new TimedMutexImplPthread();
}

void SynchronizedImplFactoryPthread::releaseTimedMutexImpl(TimedMutexImpl* impl)
{
    delete impl;
}
