// The session module's end: what the framework's shutdown releases last (a closed bridge channel
// still queued on its dispatcher) finds the program monitor, and a session component it held
// finds the class that made it.

#include "clwdll/SessionStartup.h"
#include "clwdll/Session_c.h"
#include "cs/CS_Class.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_ProgramMonitor.h"
#include "cs/MultiChannelRequestDispatcher.h"
#include "jutl/Signal.h"
#include "jutl/WaitResult.h"
#include "tests/support/MemoryChannel.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned int Bound = 10000;  // generous bound for the dispatcher thread's end

// Tells when its thread has ended its loop.
class StoppedDispatcher : public corvane::MultiChannelRequestDispatcher {
public:
    Signal stopped;

protected:
    void onStopped() override { stopped.set(); }
};

// Owns a closed channel and, when the dispatcher destroys it, notes whether a program monitor
// was there (a reading thread's failed pass records through it) and drops the component it held.
class ChannelOwner : public CS_Component {
public:
    bool destroyChannel(int) override
    {
        monitorAtRelease = !CS_ProgramMonitor::getDefaultMonitor().isNull();
        held.reset();
        return true;
    }
    CS_RCPtr<CS_Component*> held;
    bool monitorAtRelease = false;
};

} // namespace

TEST(SessionStartup, TheFrameworksLastReleasesFindTheMonitorAndTheSessionClass)
{
    ASSERT_TRUE(SC_Initialize());
    CS_Class* sessionClass = nullptr;
    ASSERT_TRUE(CS_ComponentServer::getServer()->getClassByName(Session_c::m_className, &sessionClass));
    CS_RCPtr<CS_Component*> session(sessionClass->newInstance());
    ASSERT_TRUE(session);
    session->onCreate(CS_RCPtr<CS_Component*>(), 1, Session_c::m_className, Session_c::m_peerClassName, sessionClass);

    // A dispatcher whose thread has stopped keeps the closed channel queued until the
    // framework's shutdown finishes it.
    CS_RCPtr<StoppedDispatcher*> dispatcher(new StoppedDispatcher());
    dispatcher->initialize(nullptr);
    dispatcher->stop(0);
    ASSERT_EQ(dispatcher->stopped.wait(Bound), WAIT_OBJECT_0);
    CS_RCPtr<ChannelOwner*> owner(new ChannelOwner());
    owner->held = session;
    session.reset();
    CS_RCPtr<MemoryChannel*> channel(new MemoryChannel());
    channel->initialize(CS_RCPtr<CS_Component*>(owner));
    ASSERT_TRUE(dispatcher->channelClosed(channel));
    channel.reset();

    SC_Finish();
    EXPECT_FALSE(owner->held);
    EXPECT_TRUE(owner->monitorAtRelease);
}
