/*
 * Tests the program monitor without a connection: its static set-up, the last error kept for each
 * thread, and how situations are recorded and released. MonitorScope brings the static monitor and
 * pool up, and both are gone again when it ends. Recording a situation fills the calling thread's
 * record and sets its last error; responding or resetting empties the record, depending on the
 * flags. The tests look at the record through the pool, since it is kept there and not in the
 * monitor.
 */
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/runtime/CS_ThreadMonitorPool.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

CS_ThreadMonitor* ownRecord()
{
    return CS_ProgramMonitor::getThreadMonitorPool()->getMonitor();
}

} // namespace

TEST(ProgramMonitor, InitOnceAndShutdown)
{
    EXPECT_TRUE(CS_ProgramMonitor::getDefaultMonitor().isNull());
    // Without a monitor the flags cannot be set, and the call reports that by returning false.
    EXPECT_FALSE(CS_ProgramMonitor::setEnabledFlags(15));
    {
        MonitorScope scope;
        const CS_RCPtr<CS_ProgramMonitor*> ghost = CS_ProgramMonitor::getDefaultMonitor();
        ASSERT_FALSE(ghost.isNull());
        CS_ThreadMonitorPool* pool = CS_ProgramMonitor::getThreadMonitorPool();
        // A second init succeeds but changes nothing: the monitor, the pool and the mask 0xFFFF
        // all stay.
        EXPECT_TRUE(CS_ProgramMonitor::init(1, 1));
        EXPECT_TRUE(CS_ProgramMonitor::getDefaultMonitor() == ghost);
        EXPECT_EQ(CS_ProgramMonitor::getThreadMonitorPool(), pool);
        EXPECT_EQ(pool->getResponseMask(), 0xFFFFu);

        CS_RCPtr<CS_ProgramMonitor*> session(new CS_ProgramMonitor);
        EXPECT_TRUE(CS_ProgramMonitor::setDefaultMonitor(session) == session);
        // Setting the default monitor also installs it as the process-wide logger.
        EXPECT_TRUE(corvane::Logger::getLogger() == CS_RCPtr<corvane::Logger*>(session));
        EXPECT_TRUE(CS_ProgramMonitor::setEnabledFlags(15));
        EXPECT_EQ(pool->getResponseMask(), 15u);
    }
    EXPECT_TRUE(CS_ProgramMonitor::getDefaultMonitor().isNull());
    EXPECT_EQ(CS_ProgramMonitor::getThreadMonitorPool(), nullptr);
}

TEST(ProgramMonitor, LastErrorIsPerThread)
{
    MonitorScope scope;
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    monitor->setLastError(5);
    unsigned int other = 1;
    // The new thread starts at 0 despite the 5 set here, and its own 6 must not reach this thread.
    // Joining at once makes it valid to read other afterwards.
    std::thread([&] {
        other = monitor->getLastError();
        monitor->setLastError(6);
    }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(monitor->getLastError(), 5u);

    // Recording a situation overwrites the last error with the situation's id.
    monitor->recordSituation(0x4000000A, 0x80000080, 11112, nullptr);
    EXPECT_EQ(monitor->getLastError(), 11112u);
    EXPECT_EQ(monitor->getLastSituationId(), 11112u);
}

TEST(ProgramMonitor, TextSituationsAndResponses)
{
    MonitorScope scope;
    CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
    monitor->recordSituation(0x40000010, 0x80000080, L"Stack Trace: %hs::%s()", "CS_Channel", L"readComponent");
    unsigned char bytes[CS_ThreadMonitor::kByteArraySize];
    int length = 0;
    ASSERT_EQ(ownRecord()->toByteArray(bytes, &length), 0);
    // 12 bytes of header, 12 for the situation, 8 for the text's tag and size, and 4 for each of
    // 41 characters, terminator included: 196 bytes.
    EXPECT_EQ(length, 12 + 12 + 8 + 4 * static_cast<int>(sizeof "Stack Trace: CS_Channel::readComponent()"));
    // A situation given as text has no id of its own and is filed under 3020.
    EXPECT_EQ(monitor->getLastSituationId(), 3020u);

    // Bit 31 keeps the record after responding; without it the record is released.
    monitor->respondToSituation(0x80000008, 0x80000080, 1, nullptr);
    EXPECT_TRUE(ownRecord()->hasRecord());
    monitor->respondToSituation(true);
    EXPECT_FALSE(ownRecord()->hasRecord());
    EXPECT_EQ(monitor->getLastSituationId(), 0u) << "the released record keeps only the last error";

    // Bit 31 is clear in 0x8, so recording, responding and releasing all happen in this one call.
    monitor->respondToSituation(0x8, 0x80000080, 2, L"%d", 3);
    EXPECT_FALSE(ownRecord()->hasRecord());

    monitor->recordSituation(0x8, 0x80000080, 4, nullptr)->recordSituation(0x40000008, 0x80000080, 5, nullptr);
    // With false the record survives the response, so it takes the explicit reset to clear it.
    monitor->respondToSituation(false);
    EXPECT_TRUE(ownRecord()->hasRecord());
    monitor->reset();
    EXPECT_FALSE(ownRecord()->hasRecord());

    EXPECT_TRUE(monitor->isResponseEnabled(0x8, 0x80000080));
    // The two calls differ only in bit 0x80 of the second argument; without that bit the response
    // is off.
    EXPECT_FALSE(monitor->isResponseEnabled(0x8, 0x80000000));
}
