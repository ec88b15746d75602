/*
 * Parks a component behind a closed channel on a dispatcher whose thread has ended. The
 * constructor starts and stops the dispatcher, gives the component to an Owner and queues a
 * channel that belongs to that Owner. When the channel is later destroyed, Owner::destroyChannel
 * runs the hook and drops the reference, which is what held() reports. A separate helper creates
 * components through the server's class registry.
 */
#include "tests/support/HeldUntilShutdown.h"

#include <gtest/gtest.h>

#include <utility>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/MultiChannelRequestDispatcher.h"
#include "jutl/Signal.h"
#include "jutl/WaitResult.h"
#include "tests/support/MemoryChannel.h"

namespace {

constexpr unsigned int Bound = 10000;  // generous bound for the dispatcher thread's end

}  // namespace

// Tells when its thread has ended its loop.
class HeldUntilShutdown::StoppedDispatcher : public corvane::MultiChannelRequestDispatcher {
public:
    Signal stopped;

protected:
    // Called as the dispatcher stops; the constructor waits for this signal before it queues
    // anything.
    void onStopped() override { stopped.set(); }
};

// Owns the closed channel; when the dispatcher destroys it, runs the hook and drops the component.
class HeldUntilShutdown::Owner : public CS_Component {
public:
    bool destroyChannel(int) override
    {
        // The hook runs while the reference is still there, so held() is still true inside it.
        if (atRelease)
            atRelease();
        component.reset();
        return true;
    }
    CS_RCPtr<CS_Component*> component;
    std::function<void()> atRelease;
};

HeldUntilShutdown::HeldUntilShutdown(CS_RCPtr<CS_Component*> component, std::function<void()> atRelease)
    : m_dispatcher(new StoppedDispatcher()), m_owner(new Owner())
{
    // Set before the channel is queued, so the hook is in place whenever the channel is destroyed.
    m_owner->atRelease = std::move(atRelease);
    m_dispatcher->initialize(nullptr);
    m_dispatcher->stop(0);
    // The channel may be queued only after the thread has ended; a running thread could take it
    // and let the component go too early. On a timeout the owner never receives the component, so
    // held() is false.
    if (m_dispatcher->stopped.wait(Bound) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the dispatcher's thread did not stop";
        return;
    }
    m_owner->component = component;
    CS_RCPtr<MemoryChannel*> channel(new MemoryChannel());
    // Makes the Owner the channel's component, so that destroying the channel ends up in
    // destroyChannel.
    channel->initialize(CS_RCPtr<CS_Component*>(m_owner));
    if (!m_dispatcher->channelClosed(channel)) {
        ADD_FAILURE() << "the dispatcher refused the closed channel";
        // No shutdown would reach a refused channel, so the reference is dropped here.
        m_owner->component.reset();
    }
}

// Defined here because Owner and StoppedDispatcher are only declared in the header, and releasing
// the pointers to them needs the full types.
HeldUntilShutdown::~HeldUntilShutdown() = default;

bool HeldUntilShutdown::held() const
{
    return static_cast<bool>(m_owner->component);
}

CS_RCPtr<CS_Component*> newRegisteredComponent(wchar_t const* className, unsigned int id, wchar_t const* remoteClassName)
{
    CS_Class* cls = nullptr;
    CS_ComponentServer* server = CS_ComponentServer::getServer();
    // className must be registered already; nothing is registered here.
    if (server == nullptr || !server->getClassByName(className, &cls) || cls == nullptr) {
        ADD_FAILURE() << "no registered class " << className;
        return CS_RCPtr<CS_Component*>();
    }
    CS_RCPtr<CS_Component*> component(cls->newInstance());
    if (!component) {
        ADD_FAILURE() << "the class made no instance";
        return component;
    }
    component->onCreate(CS_RCPtr<CS_Component*>(), id, className, remoteClassName, cls);
    return component;
}
