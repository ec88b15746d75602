#include "jutl/SynchronizedImplFactory.h"

#include "jutl/MACOSX/SynchronizedImplFactoryPthread.h"

#include <atomic>

namespace {

std::atomic<SynchronizedImplFactory*> g_installed{nullptr};

// Made on first use and never destroyed: objects with static storage (holders of counted
// monitors, lock holders) may still give their implementations back during the process's exit,
// after the static destructors of later-made objects have run.
SynchronizedImplFactory* defaultFactory()
{
    static SynchronizedImplFactory* const factory = new SynchronizedImplFactoryPthread();
    return factory;
}

} // namespace

SynchronizedImplFactory* SynchronizedImplFactory::getInstance()
{
    SynchronizedImplFactory* factory = g_installed.load(std::memory_order_acquire);
    return factory != nullptr ? factory : defaultFactory();
}

void SynchronizedImplFactory::setInstance(SynchronizedImplFactory* factory)
{
    g_installed.store(factory, std::memory_order_release);
}
