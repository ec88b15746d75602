#include "jutl/SynchronizedImplFactory.h"

#include "jutl/MACOSX/SynchronizedImplFactoryPthread.h"

#include <atomic>

namespace {

std::atomic<SynchronizedImplFactory*> g_installed{nullptr};

SynchronizedImplFactory* defaultFactory()
{
    static SynchronizedImplFactoryPthread factory;
    return &factory;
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
