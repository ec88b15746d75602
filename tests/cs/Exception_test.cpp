/*
 * Builds framework exceptions in several ways and reads the effects back: the last error, the
 * entry waiting in a recording logger and the program monitor the exception reports to.
 * Constructing an exception with a code or a text is what records it, so each test opens its
 * MonitorScope before building one. Pending and written entries are checked apart, because a fresh
 * exception is expected to wait unwritten.
 */
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_IdManager.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Exception, CodeBecomesLastErrorAndIsRecordedUnwritten)
{
    MonitorScope scope;
    try {
        throw CS_Exception(3014);
    } catch (const corvane::Exception& e) {
        // Caught by reference to the base, the exception keeps its code, while what() names the
        // base class and not CS_Exception.
        EXPECT_EQ(e.getMessageCode(), 3014u);
        EXPECT_STREQ(e.what(), "corvane::Exception");
    }
    EXPECT_EQ(corvane::Exception::getLastError(), 3014u);
    ASSERT_EQ(scope.logger->pending.size(), 1u);
    EXPECT_EQ(scope.logger->pending[0].type, corvane::Logger::Error);
    EXPECT_EQ(scope.logger->pending[0].id, 3014u);
    EXPECT_TRUE(scope.logger->written.empty());
}

TEST(Exception, ConstructorsRecordTheirDetail)
{
    MonitorScope scope;
    CS_Exception withValue(11021, 5, nullptr);
    CS_Exception withText(3021, L"too long", nullptr);
    corvane::Exception formatted(7, L"%hs %d", "narrow", 9);
    ASSERT_EQ(scope.logger->pending.size(), 3u);
    EXPECT_EQ(scope.logger->pending[0].text, L"5");
    EXPECT_EQ(scope.logger->pending[1].text, L"too long");
    EXPECT_EQ(scope.logger->pending[2].text, L"narrow 9");
    // Codes 11021, 3021 and 7 went by in that order, so the last one constructed wins.
    EXPECT_EQ(corvane::Exception::getLastError(), 7u);
    EXPECT_STREQ(withText.what(), "corvane::Exception");
}

TEST(Exception, FormatOnlyConstructorLeavesTheLastError)
{
    MonitorScope scope;
    // Starts from 42 so that an untouched last error differs from the message code 0 of an
    // exception built from a format alone.
    corvane::Exception::setLastError(42);
    corvane::Exception e(L"CreateThread failed with error %d", 11);
    EXPECT_EQ(e.getMessageCode(), 0u);
    EXPECT_EQ(corvane::Exception::getLastError(), 42u);
    ASSERT_EQ(scope.logger->pending.size(), 1u);
    EXPECT_EQ(scope.logger->pending[0].id, 0u);
    EXPECT_EQ(scope.logger->pending[0].text, L"CreateThread failed with error 11");

    // Without code or text nothing is recorded: the count stays at one.
    corvane::Exception silent;
    EXPECT_EQ(scope.logger->pending.size(), 1u);
}

TEST(Exception, ProgramMonitorIsTheDefaultUnlessOneIsCarried)
{
    MonitorScope scope;
    const CS_RCPtr<CS_ProgramMonitor*> ghost = CS_ProgramMonitor::getDefaultMonitor();
    ASSERT_FALSE(ghost.isNull());

    CS_Exception plain(3014);
    EXPECT_TRUE(plain.getProgramMonitor() == ghost);

    CS_RCPtr<CS_ProgramMonitor*> own(new CS_ProgramMonitor);
    CS_Exception carried(3014, &own);
    EXPECT_TRUE(carried.getProgramMonitor() == own);
    EXPECT_TRUE(CS_Exception(own).getProgramMonitor() == own);

    // The monitor taken once is kept, even when the default changes later.
    CS_RCPtr<CS_ProgramMonitor*> other(new CS_ProgramMonitor);
    CS_ProgramMonitor::setDefaultMonitor(other);
    EXPECT_TRUE(plain.getProgramMonitor() == ghost);
    EXPECT_TRUE(CS_Exception(1).getProgramMonitor() == other);

    CS_RCPtr<CS_ProgramMonitor*> none;
    // A monitor passed to record() comes back as the result; a null or omitted one falls back to
    // the monitor the exception carries.
    EXPECT_TRUE(carried.record(0x4000000A, 0x80000080, other) == other);
    EXPECT_TRUE(carried.record(0x4000000A, 0x80000080, none) == own);
    EXPECT_TRUE(carried.record(0x4000000A, 0x80000080) == own);
    CS_ProgramMonitor::setDefaultMonitor(none);
}

TEST(Exception, RecordWithoutTheErrorBitSaysSo)
{
    MonitorScope scope;
    CS_Exception e(3014);
    scope.logger->pending.clear();
    e.record(0x4000000A, 0x80000080);
    EXPECT_TRUE(scope.logger->written.empty());

    // The 8 ending this value is the severity quoted in the complaint, which is written at once
    // instead of waiting as pending.
    e.record(0x40010008, 0x80000080);
    ASSERT_EQ(scope.logger->written.size(), 1u);
    EXPECT_EQ(scope.logger->written[0].type, corvane::Logger::Debug);
    EXPECT_EQ(scope.logger->written[0].text,
              L"Failed to record exception with ID 3014 with severity 8. All exceptions are now recorded with a "
              L"severity of Error.");
}

TEST(Exception, IdManagerWithoutARangeSourceThrows3014)
{
    MonitorScope scope;
    CS_IdManager::setRangeSource(nullptr);
    try {
        CS_IdManager ids;
        FAIL() << "no range, yet a manager";
    } catch (const CS_Exception& e) {
        EXPECT_EQ(e.getMessageCode(), 3014u);
    }
}
