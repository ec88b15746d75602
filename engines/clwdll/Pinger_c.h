#pragma once
// The pinger: a component that checks every 10 seconds that the host still answers and ends the
// connection when it does not. What a ping sends depends on the peer class's revision, and the
// connection channel's byte counts let it skip or lighten pings while traffic flows. Its thread,
// PingerThread, does the pinging.

#include "clwdll/PingerLink.h"
#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_Component.h"
#include "jutl/Signal.h"

#include <memory>
#include <mutex>

class PingerThread;

class Pinger_c : public CS_Component {
public:
    static wchar_t const* const m_className;
    static wchar_t const* const m_peerClassName;

    using Request = PingerLink::Request;
    using enum PingerLink::Request;

    struct Timing {
        unsigned int period = 10000;      // between two pings
        unsigned int replyWait = 10000;   // for request 1's reply
        unsigned int startPause = 1000;   // before the first ping
    };

    // Over the framework (the pinger's own tree and channel), with the framework pingers' timing.
    Pinger_c();
    // Over the given link (tests), with the timing.
    Pinger_c(std::shared_ptr<PingerLink> link, Timing timing);
    ~Pinger_c() override;

    bool init(char*) { return true; }

    // The timing of the pingers made over the framework from now on (tests shorten it); the
    // default one until then.
    static void setFrameworkTiming(Timing timing);
    // With sendStart and a peer of revision 3 or more, sends request 2 (a failure is logged and
    // makes the result false; the start goes on; no peer version: also false). Then starts the
    // pinger thread unless one is running, which is kept (a second thread would share the
    // signals and report the first one's answers missing). False when no thread could be started.
    bool start(bool sendStart);
    // Asks the thread to stop, ends its pause, and waits up to ms for it to end: 0 when it
    // ended, 258 on time-out, -1 without a thread. From the pinger thread itself: no wait, 0.
    int stop(unsigned int ms);
    // Stops the thread (without waiting), drops it and releases the component.
    bool release() override;
    // One ping, after the pause between pings: false when the host must be considered gone (the
    // failure is recorded as situation 11118 and responded to). A missing answer is forgiven
    // while the connection's reading thread waits for a local channel's reader (see pingOnce).
    bool ping();
    // The host's answer to request 4 (request 5) has arrived.
    void answerArrived() { m_answer.set(); }
    // Requests 2 (start) and 5 (the answer to request 4); others to the framework.
    void processRequest(CS_InRequest& request) override;
    using CS_Component::processRequest;

    PingerLink& link() { return *m_link; }
    Timing const& timing() const { return m_timing; }
    // The thread ends the pinger's pause early through this signal.
    Signal& wakeSignal() { return m_wake; }

private:
    friend class PingerThread;

    // Steps 4 to 6 of a ping; throws on a failure.
    void pingOnce();
    // Whether the connection's reading thread waits for a local channel's reader now, or has
    // waited since the last ping.
    bool readerWaitedForLocalChannel();
    // The connection channel's counts and the reading thread's waits, as the next ping compares
    // them; throws as PingerLink::counts does.
    void rememberCounts();
    // The running thread, or null.
    CS_RCPtr<PingerThread*> thread();

    std::shared_ptr<PingerLink> m_link;
    Timing m_timing;
    Signal m_wake;
    Signal m_answer;
    unsigned int m_lastRead = 0;
    unsigned int m_lastWritten = 0;
    CS_LocalConsumerWaits::Mark m_lastReaderWaits;
    std::mutex m_threadLock;           // guards m_thread
    CS_RCPtr<PingerThread*> m_thread;  // the running thread
};

// The pinger's class (4.0.3.0), registered by the component server's own start.
class Pinger_cClass : public CS_Class {
public:
    Pinger_cClass();
    // A new Pinger_c; null when that fails.
    CS_Component* newInstance() override;
    // Deletes the component; false for null.
    bool release(CS_Component* component) override;
};
