#pragma once
// Serves the requests of any number of channels on one thread of its own: channels with new
// data queue up, and the thread reads and runs their requests one channel at a time.

#include <deque>
#include <memory>
#include <optional>

#include "cs/RCThread.h"
#include "cs/component/CS_ChannelListener.h"

class Mutex;
class Signal;

namespace corvane {

class MultiChannelRequestDispatcher : public CS_RequestDispatcher, public RCThread {
public:
    // How long an idle turn waits for work, and a turn for a channel's read lock.
    static constexpr unsigned int IdleWait = 15000;
    static constexpr unsigned int ReadLockWait = 60000;

    MultiChannelRequestDispatcher();
    // Lets go of the channels and owners still queued.
    ~MultiChannelRequestDispatcher() override;

    // Stops every dispatcher thread of the process, waits (at most ms each) until each has
    // ended, then destroys the closed channels each still had queued and lets go of the rest,
    // on the calling thread. The framework's
    // last shutdown calls it before the classes go: a channel's last release may be a bridge's
    // final one, which must not run on a dispatcher thread once the classes are deleted.
    static void stopAll(unsigned int ms);

    // Creates the queue and starts the thread; the channel is not used. Throws when the
    // thread cannot be started.
    void initialize(CS_Channel* channel) override;
    // Queues the channel (a counted reference; a channel may be queued several times).
    void dataAvailable(CS_Channel* channel, int kind) override;
    // Queues the channel with its owner, which destroys it on the thread; false for a null
    // channel or before initialize.
    bool channelClosed(CS_Channel* channel) override;

protected:
    // Puts the stop marker in front of everything queued: channels still queued are not served.
    void onStop() override;
    // One turn: the front entry of the queue.
    unsigned int doWork(bool& moreWork) override;

private:
    struct Entry;

    void append(Entry entry, bool front);
    void releaseQueued();
    // Destroys the closed channels queued and lets go of the other entries.
    void finishQueued();
    // The front entry, moved out under the queue's lock; its counts are let go by the caller,
    // outside the lock.
    std::optional<Entry> takeFront();
    // Runs the channel's requests until it has no more data, the thread is asked to stop, or
    // a handler fails with anything but a framework exception.
    void serve(CS_Channel& channel);
    void destroyClosed(Entry const& entry);

    // Entries by value: a hand-over allocates nothing once the queue's blocks are in place.
    std::unique_ptr<std::deque<Entry>> m_queue;
    std::unique_ptr<Mutex> m_queueMutex;
    std::unique_ptr<Signal> m_workSignal;
};

}  // namespace corvane
