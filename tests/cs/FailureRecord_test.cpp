// The guarded run of the failure convention: what a failed operation or one that leaves a
// situation behind gets reported as, and that a clean run reports nothing.

#include <gtest/gtest.h>

#include <stdexcept>

#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "tests/support/SituationRecorder.h"

namespace {

constexpr long Module = 0x80000010;
constexpr corvane::TraceLine Trace{corvane::TraceEntry, Module, L"Stack Trace: work()"};
constexpr corvane::FailureRecording Recording{corvane::RecordError, Module, corvane::RecordUnexpected, Module};

// One operation with its expected outcome. The flag is what runWithTrace returns, so it is true
// for an operation that leaves a situation behind but does not throw.
struct GuardedCase {
    char const* name;
    // A plain function pointer takes lambdas without captures only, which is why the monitor comes
    // in as an argument.
    void (*operation)(CS_RCPtr<CS_ProgramMonitor*> const& monitor);
    bool completed;
    int firstId;  // 0: nothing reported
};

TEST(RunWithTrace, ReportsTheFailureOrTheLeftSituationWithItsTraceOnce)
{
    ASSERT_TRUE(CS_ProgramMonitor::init(0xFFFF, -1));
    for (GuardedCase c : {
             // Naming the type on the first element lets the list's element type be deduced; the
             // later elements can then be bare braces.
             GuardedCase{"clean", [](CS_RCPtr<CS_ProgramMonitor*> const&) {}, true, 0},
             {"framework exception", [](CS_RCPtr<CS_ProgramMonitor*> const&) { throw CS_Exception(corvane::msg::MissingObject); },
              false, static_cast<int>(corvane::msg::MissingObject)},
             {"other exception", [](CS_RCPtr<CS_ProgramMonitor*> const&) { throw std::runtime_error("x"); }, false,
              static_cast<int>(corvane::msg::UnexpectedFailure)},
             {"left situation",
              [](CS_RCPtr<CS_ProgramMonitor*> const& monitor) {
                  monitor->recordSituation(corvane::RecordWarning, Module, corvane::msg::ArgumentTooLong, nullptr);
              },
              true, static_cast<int>(corvane::msg::ArgumentTooLong)},
         }) {
        SCOPED_TRACE(c.name);
        // Installed anew for each case, so the situations counted below come from this case alone.
        SituationRecorder::Installed recorder;
        CS_RCPtr<CS_ProgramMonitor*> monitor = CS_ProgramMonitor::getDefaultMonitor();
        EXPECT_EQ(corvane::runWithTrace(monitor, Recording, Trace, [&] { c.operation(monitor); }), c.completed);
        // Holds after a failure too: once reported, the situation must not stay behind and be
        // taken for one of the next operation.
        EXPECT_FALSE(corvane::hasRecordedSituation());
        std::vector<RecordedSituation> situations = recorder->taken();
        if (c.firstId == 0) {
            EXPECT_TRUE(situations.empty());
            continue;
        }
        // Exactly two entries: first the failure or the left situation, then the stack trace. A
        // third would mean that something was reported twice.
        ASSERT_EQ(situations.size(), 2u);
        EXPECT_EQ(situations[0].id, c.firstId);
        EXPECT_EQ(situations[1].texts, std::vector<std::wstring>{L"Stack Trace: work()"});
        EXPECT_EQ(situations[1].module, static_cast<unsigned int>(Module));
    }
}

} // namespace
