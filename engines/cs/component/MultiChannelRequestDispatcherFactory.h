#pragma once
// Gives every channel it is asked for one shared dispatcher thread; a bridge uses it when no
// other listener is set.

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_ChannelListener.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "jutl/Mutex.h"

namespace corvane {

class MultiChannelRequestDispatcherFactory : public CS_ChannelListenerFactory {
public:
    MultiChannelRequestDispatcherFactory() = default;
    // Asks the dispatcher's thread to stop, without waiting for it.
    ~MultiChannelRequestDispatcherFactory() override;
    MultiChannelRequestDispatcherFactory(MultiChannelRequestDispatcherFactory const&) = delete;
    MultiChannelRequestDispatcherFactory& operator=(MultiChannelRequestDispatcherFactory const&) = delete;

    // The dispatcher, made and started with the first channel; null, after logging, when it
    // cannot be made.
    CS_ChannelListener* createListener(CS_Channel* channel) override;
    // The dispatcher stays for all channels: true.
    bool releaseListener(CS_ChannelListener* listener) override;

private:
    Mutex m_mutex;  // makes the first dispatcher once
    CS_RCPtr<MultiChannelRequestDispatcher*> m_dispatcher;
};

}  // namespace corvane
