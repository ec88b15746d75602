#pragma once
// The components that wait for a reply on a connection channel while the connection's reading
// thread reads it: the reading thread hands each reply to its waiter and waits until the waiter
// has read it, so that one thread reads the channel at a time.

#include <atomic>
#include <memory>

#include "cs/CS_RCPtr.h"
#include "jutl/ObjectMap.h"

class CS_Channel;
class CS_Component;
class CS_InRequest;
class CS_OutRequest;
class CS_ProgramMonitor;
class Signal;

class CS_ReplyQueue {
public:
    // How long the reading thread waits for a waiter to finish reading its reply.
    static constexpr unsigned int HandoverWait = 10000;

    explicit CS_ReplyQueue(CS_Channel* channel);
    // Cancels every waiter: each wakes and fails.
    virtual ~CS_ReplyQueue();
    CS_ReplyQueue(CS_ReplyQueue const&) = delete;
    CS_ReplyQueue& operator=(CS_ReplyQueue const&) = delete;

    // On the requesting thread: registers the receiver, sends the request, gives the write lock
    // up and waits up to ms for the reply. Returns with the reply's body ready to be read
    // through the receiver; CS_Exception NoReply on time-out, or when the wait was cancelled.
    void waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms);
    // On the reading thread: hands the reply to its waiter and waits until the waiter has
    // read it. CS_Exception when no one waits for it or the waiter does not finish in time.
    void postReply(CS_InRequest& reply);
    // The waiter has finished reading; false when there is no hand-over signal.
    bool finishedReadingReply();
    // The component whose request is being written now (null when none): a reply for it that
    // arrives before it waits is held until it does.
    void expectReply(CS_Component* component) { m_expected = component; }

    // Wakes every waiter as the destructor does; later waits fail at once, since no reply can
    // come any more.
    void cancelAll();

    // The channel's monitor, or the default one without a channel.
    CS_RCPtr<CS_ProgramMonitor*> getProgramMonitor() const;

private:
    // Takes the waiter for target out of the map, waiting a while for the writer of a request
    // that has left but is not yet waited for; null when there is none.
    CS_InRequest* takeWaiter(CS_Component* target);

    CS_Channel* m_channel;  // not owned
    TObjectMap<CS_Component*, CS_InRequest*> m_waiters;
    std::unique_ptr<Signal> m_handoverSignal;
    std::atomic<bool> m_cancelled{false};
    std::atomic<CS_Component*> m_expected{nullptr};
    std::unique_ptr<Signal> m_enteredSignal;  // set when a waiter is entered
};
