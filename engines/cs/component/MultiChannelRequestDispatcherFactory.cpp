/*
 * Makes one dispatcher on the first request for a listener and gives that same one to each channel
 * after it; destroying the factory asks its thread to stop and drops the factory's reference.
 */
#include "cs/component/MultiChannelRequestDispatcherFactory.h"

#include <new>

#include "cs/component/CS_Exception.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "cs/runtime/Logger.h"
#include "jutl/Synchronized.h"

namespace corvane {

MultiChannelRequestDispatcherFactory::~MultiChannelRequestDispatcherFactory()
{
    CS_RCPtr<MultiChannelRequestDispatcher*> dispatcher = m_dispatcher;
    if (dispatcher)
        dispatcher->stop(0);
    m_dispatcher.reset();
}

CS_ChannelListener* MultiChannelRequestDispatcherFactory::createListener(CS_Channel* channel)
{
    Synchronized lock(m_mutex);
    try {
        if (!m_dispatcher) {
            CS_RCPtr<MultiChannelRequestDispatcher*> made(new (std::nothrow) MultiChannelRequestDispatcher());
            if (!made)
                throw CS_Exception(msg::OutOfMemory);
            made->initialize(channel);
            // Set only after initialize has succeeded: a dispatcher that could not start is let go
            // with made, and the next call tries again.
            m_dispatcher = made;
        }
        // A plain pointer without a count of its own; the factory's reference keeps the dispatcher
        // alive for the channels.
        return static_cast<MultiChannelRequestDispatcher*>(m_dispatcher);
    } catch (...) {
        Logger::Default::logError(
            L"An exception occurred while the MultiChannelRequestDispatcherFactory was creating a listener.");
        return nullptr;
    }
}

bool MultiChannelRequestDispatcherFactory::releaseListener(CS_ChannelListener*)
{
    return true;
}

}  // namespace corvane
