#pragma once
// Moves the serving of channels to the application's main thread: every channel notification
// becomes an SDL user event (type ChannelProcessorEventId), and the main loop hands those events
// back to processEvent, which reads and runs the channel's requests there in turns of about
// 200 ms. It is also the connection's listener, so that the connection is destroyed on the main
// thread when it ends.

#include <SDL2/SDL.h>

#include "cs/component/CS_ChannelListener.h"
#include "cs/component/CS_ConnectionListener.h"
#include "cs/runtime/CS_Thread.h"
#include "jutl/Mutex.h"
#include "jutl/Signal.h"

class CS_Connection;

class CS_ChannelProcessorSDL : public CS_Thread, public CS_ChannelListener, public CS_ConnectionListener {
public:
    // The event codes.
    enum EventCode { ServeChannel = 0, ChannelClosed = 1, ConnectionEnded = 2, ProcessorFinished = 3 };
    // A turn serves a channel until this many milliseconds have passed, then yields.
    static constexpr unsigned long long TurnLength = 201;
    static constexpr unsigned int ReadLockWait = 60000;
    // How long the reading thread waits for the main thread to destroy an ended connection.
    static constexpr unsigned int ConnectionEndWait = 3000;

    // Milliseconds of a monotonic clock; tests give their own.
    using Clock = unsigned long long (*)();

    explicit CS_ChannelProcessorSDL(Clock clock = nullptr);
    ~CS_ChannelProcessorSDL() override;

    // Starts the short-lived start-up thread and waits until it runs; false when it cannot
    // start.
    bool initialize();
    // Makes the processor the connection's listener, once, keeping the listener it replaces;
    // connection events are passed on to that one.
    void selectConnectionListener(CS_Connection* connection);

    void connectionInitialized(CS_RCPtr<CS_Connection*> const& connection) override;
    // On the reading thread: has the main thread destroy the connection, waits for that up to
    // ConnectionEndWait, then tells the replaced listener.
    void connectionEnded(CS_RCPtr<CS_Connection*> const& connection) override;
    // Posts a turn for the channel unless the main thread is serving it right now.
    void dataAvailable(CS_Channel* channel, int count) override;
    // Has the main thread destroy the channel; true.
    bool channelClosed(CS_Channel* channel) override;

    // The main loop's handler of every event of type ChannelProcessorEventId, on the main
    // thread; the processor is the event's data1. An event whose processor has been deleted
    // meanwhile is skipped and its record freed.
    static void processEvent(SDL_Event const& event);

    // 0 once the processor has finished (event 3 handled), 258 after ms.
    int waitForChannelProcessorTermination(unsigned int ms);

    // The channel the main thread is serving now. Beginning while another is in progress throws
    // CS_Exception MissingObject.
    void beginProcessingRequests(CS_Channel* channel);
    void endProcessingRequests();
    bool isProcessingRequestsOnChannel(CS_Channel* channel);

protected:
    void run() override;

private:
    void handle(SDL_Event const& event);
    void serveChannel(SDL_Event const& event);
    // Serves the channel for one turn; true when the time ran out with data left.
    bool serveTurn(CS_Channel& channel);
    bool post(EventCode code, void* data);
    // Frees the record that an event of the code carries.
    static void freeRecord(int code, void* data);

    Clock m_clock;
    Signal* m_startSignal = nullptr;
    CS_Channel* m_channelInProgress = nullptr;
    CS_ConnectionListener* m_previousListener = nullptr;
    bool m_listenerSelected = false;
    Mutex m_mutex;  // the channel in progress and the connection listeners
    Signal m_terminationSignal;
    Signal m_connectionEndedSignal;
};
