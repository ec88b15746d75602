#pragma once
// A channel listener factory for tests over real connections: it serves channels on one
// dispatcher thread, as a bridge's own default factory does, but lets the bridge destroy a
// closed channel at once, and stops its thread when asked, so that nothing is left to a thread
// once a test is over.

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_ChannelListener.h"
#include "cs/component/MultiChannelRequestDispatcher.h"

class ServingFactory : public CS_ChannelListenerFactory {
public:
    ~ServingFactory() override;
    // Stops the dispatcher thread and waits up to 10 s until it has ended, so that it serves
    // nothing after the component server has stopped.
    void stop();
    CS_ChannelListener* createListener(CS_Channel* channel) override;
    bool releaseListener(CS_ChannelListener*) override { return true; }

private:
    class Listener : public CS_ChannelListener {
    public:
        explicit Listener(ServingFactory& factory) : m_factory(factory) {}
        void dataAvailable(CS_Channel* channel, int count) override;
        bool channelClosed(CS_Channel*) override { return false; }

    private:
        ServingFactory& m_factory;
    };

    CS_RCPtr<corvane::MultiChannelRequestDispatcher*> m_dispatcher;
    Listener m_listener{*this};
};
