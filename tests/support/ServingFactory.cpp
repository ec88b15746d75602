/*
 * Serves the channels it is given through one shared listener, which passes arriving data on to
 * one dispatcher made for the first channel.
 */
#include "tests/support/ServingFactory.h"

#include <chrono>
#include <thread>

ServingFactory::~ServingFactory()
{
    stop();
}

void ServingFactory::stop()
{
    if (!m_dispatcher)
        return;
    m_dispatcher->stop(0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_dispatcher->hasStopped() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Dropped even when the wait ran out. A later createListener would then make a new dispatcher.
    m_dispatcher.reset();
}

CS_ChannelListener* ServingFactory::createListener(CS_Channel* channel)
{
    if (!m_dispatcher) {
        m_dispatcher = new corvane::MultiChannelRequestDispatcher();
        m_dispatcher->initialize(channel);
    }
    return &m_listener;
}

void ServingFactory::Listener::dataAvailable(CS_Channel* channel, int count)
{
    // Relies on createListener having set the dispatcher before data arrives.
    m_factory.m_dispatcher->dataAvailable(channel, count);
}
