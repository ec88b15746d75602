// The session module's end: what the framework's shutdown releases last (a closed bridge channel
// still queued on its dispatcher) finds the program monitor, and a session component it held
// finds the class that made it.

#include "clwdll/SessionStartup.h"
#include "clwdll/Session_c.h"
#include "cs/component/CS_Class.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "tests/jutl/support/ScopedEnvironment.h"
#include "tests/support/HeldUntilShutdown.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

TEST(SessionStartup, TheFrameworksLastReleasesFindTheMonitorAndTheSessionClass)
{
    // The framework's start opens a client log under HOME: a scratch HOME keeps it out of the user's.
    ScratchDirectory scratch;
    ScopedEnvironment home("HOME", scratch.path("").c_str());
    ASSERT_TRUE(SC_Initialize());
    CS_RCPtr<CS_Component*> session = newRegisteredComponent(Session_c::m_className, 1, Session_c::m_peerClassName);
    ASSERT_TRUE(session);

    // A reading thread's failed pass records through the program monitor, so it must still be
    // there when the last release happens.
    bool monitorAtRelease = false;
    HeldUntilShutdown holder(session, [&] { monitorAtRelease = !CS_ProgramMonitor::getDefaultMonitor().isNull(); });
    session.reset();

    SC_Finish();
    EXPECT_FALSE(holder.held());
    EXPECT_TRUE(monitorAtRelease);
}
