#pragma once
// The interfaces through which a channel whose bytes arrive without a thread of its own reading
// them has its requests served: the listener told of new data and of the channel's close, the
// dispatcher (a listener set up with its first channel), and the factory that gives each new
// channel its listener.

class CS_Channel;

class CS_ChannelListener {
public:
    virtual ~CS_ChannelListener() = default;

    // The channel has new bytes; kind comes from the channel kind.
    virtual void dataAvailable(CS_Channel* channel, int kind) = 0;
    // The channel was closed by its peer or its owner; false when the listener cannot take it.
    virtual bool channelClosed(CS_Channel* channel) = 0;
};

class CS_RequestDispatcher : public CS_ChannelListener {
public:
    // Called once, with the first channel the dispatcher is made for.
    virtual void initialize(CS_Channel* channel) = 0;
};

class CS_ChannelListenerFactory {
public:
    virtual ~CS_ChannelListenerFactory() = default;

    // The listener for a new channel; null when none can be made.
    virtual CS_ChannelListener* createListener(CS_Channel* channel) = 0;
    virtual bool releaseListener(CS_ChannelListener* listener) = 0;
};
