#pragma once
// Leaves a component's last reference to the component server's last shutdown: a closed channel
// queued on a dispatcher whose thread has already stopped holds it, and the shutdown destroys that
// channel on the calling thread, as it does with a bridge channel still queued when a session ends.

#include <functional>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Component.h"

class HeldUntilShutdown {
public:
    // Takes over the reference. The holding fails (held() false, with a test failure recorded)
    // when the dispatcher's thread does not stop within a generous bound. atRelease, when given,
    // runs on the shutdown's thread just before the component is let go, to look at what the
    // framework still has at that moment.
    explicit HeldUntilShutdown(CS_RCPtr<CS_Component*> component, std::function<void()> atRelease = {});
    ~HeldUntilShutdown();
    HeldUntilShutdown(HeldUntilShutdown const&) = delete;
    HeldUntilShutdown& operator=(HeldUntilShutdown const&) = delete;

    // Whether the component is still held: true until the shutdown has let it go.
    bool held() const;

    class Owner;
    class StoppedDispatcher;

private:
    // The dispatcher must outlive the shutdown: the shutdown only reaches live dispatchers.
    CS_RCPtr<StoppedDispatcher*> m_dispatcher;
    CS_RCPtr<Owner*> m_owner;
};

// A new component of the class that the running component server has registered as className,
// created under id without an owner, as a host-made instance is. Null, with a test failure
// recorded, when no server runs, no such class is registered or it makes no instance.
CS_RCPtr<CS_Component*> newRegisteredComponent(wchar_t const* className, unsigned int id = 1,
                                               wchar_t const* remoteClassName = nullptr);
