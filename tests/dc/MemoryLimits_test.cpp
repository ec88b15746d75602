// Host requests that would make the client take hundreds of MiB: each is refused or bounded, the
// process's peak resident memory grows by little while it runs, and the session goes on.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dc/DCPixelBudget.h"
#include "dc/GlobalData.h"
#include "dc/SessionData.h"
#include "dc/WndGfxImpl.h"
#include "dc/RIP/DCLimits.h"
#include "tests/dc/support/DisplayClientFixture.h"

namespace {

constexpr char Caught[] = "Caught exception in DisplayClient::processRequest\n";
constexpr long MiB = 1024 * 1024;
// Far below what any of the requests asked for, and below 300 MiB.
constexpr long GrowthLimit = 32 * MiB;

// The process's peak resident size since the last reset, in bytes.
long peakResident()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) * 1024;
    return -1;
}

// Makes the peak resident size the current one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool underThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
    return __has_feature(thread_sanitizer);
#else
    return false;
#endif
}

using MemoryLimits = DisplayClientFixture;

INSTANTIATE_TEST_SUITE_P(Whole, MemoryLimits, ::testing::Values(4096));

TEST_P(MemoryLimits, HostRequestsForHugePixelMemoryAreRefusedOrBounded)
{
    struct Case {
        const char* what;
        std::function<void(Wire)> setup;    // not measured
        std::function<void(Wire)> hostile;  // measured
        std::string printed;
        bool heavySetup = false;  // the setup itself takes 768 MiB
    };
    const Case cases[] = {
        {"request 8 with one 16384 x 16384 monitor: no store of 2^28 pixels", [](Wire) {},
         [](Wire h) { h.i(8).i(1).i(0).i(0).i(16384).i(16384).i(0).i(0).i(0).i(0).i(0); }, ""},
        {"a fourth 8192 x 8192 surface passes the session's 1 GiB",
         [](Wire h) {
             for (int id = 1; id <= 3; ++id)
                 h.i(-54).i(id).p64(8192).p64(8192).i(32);
         },
         [](Wire h) { h.i(-54).i(4).p64(8192).p64(8192).i(32); }, Caught, true},
        {"a glyph of width 0xFFFFFFFF whose row does not come",
         [](Wire) {},
         [](Wire h) { h.i(-17).p64(1).p64(0x7FFFFFFF).p64(65).p64(-1).p64(1).i(0).i(0).i(8); }, Caught},
        {"an 8192 x 8192 LZW image of two bytes",
         [](Wire h) { h.i(-58).i(9); },
         [](Wire h) { h.i(-56).i(5).b(0x0D).p64(8192).i(8192).p64(2).i(32).b(0x41).b(0x00); }, ""},
        {"a 1 x 1 source stretched to 8192 x 8192 and clipped to 4 x 4",
         [](Wire h) { h.i(-55).i(1).i(-23).i(1).i(-54).i(6).p64(1).p64(1).i(32).i(-54).i(7).p64(16).p64(16).i(32); },
         [](Wire h) { h.i(-46).b(0x93).i(1).i(1).i(8191).i(8191).i(7).i(-1).p64(1).rect(0, 0, 4, 4); }, ""},
    };
    host().i(-11).i(Session).i(0).i(0).i(0).i(0).i(0);
    serve();
    SessionData* state = GlobalData::findGlobalData()->findSessionData(Session);
    ASSERT_NE(state, nullptr);
    const unsigned long long before = state->getPixelBudget().total();
    for (const Case& c : cases) {
        if (c.heavySetup && underThreadSanitizer()) {
            std::printf("skipped under the thread sanitizer, whose shadow of the setup's 768 MiB is 3 GiB: %s\n", c.what);
            continue;
        }
        c.setup(host());
        EXPECT_EQ(serve(), "") << c.what;
        resetPeak();
        const long start = peakResident();
        c.hostile(host());
        EXPECT_EQ(serve(), c.printed) << c.what;
        EXPECT_LT(peakResident() - start, GrowthLimit) << c.what;
        // The session goes on: the next request is read from its first byte and answered.
        host().i(-37).i(0).i(0);
        serve();
        HostReader reply = sent();
        EXPECT_EQ(reply.header(), ReplyId) << c.what;
        EXPECT_EQ(reply.i(), 0) << c.what;
        for (int id = 1; id <= 7; ++id)
            host().i(-48).i(id);
        serve();
        EXPECT_EQ(state->getPixelBudget().total(), before) << c.what << ": every surface let its pixels go";
    }
}

// The host names the session of every display component: ten components with ten session ids,
// each asking for a surface, take no more pixel memory than the process's bound, however far below
// it each session stays. The bound is set low here, so that it is reached with little memory; the
// refusal is the session bound's own; a released session gives its share back.
TEST_P(MemoryLimits, TenSessionsTogetherStayWithinTheProcesssBound)
{
    constexpr unsigned long long Surface = 4 * MiB;  // 1024 x 1024 at 32 bits
    constexpr int Fitting = 5;
    struct BoundRestored {
        ~BoundRestored() { DCPixelBudget::setProcessBound(DCMaxProcessPixelBytes); }
    } restored;
    const unsigned long long before = DCPixelBudget::processTotal();
    const unsigned long long bound = before + Fitting * Surface + MiB;
    DCPixelBudget::setProcessBound(bound);

    std::vector<CS_RCPtr<DisplayClient*>> components;
    std::vector<SessionData*> states;
    resetPeak();
    const long start = peakResident();
    for (unsigned int k = 0; k < 10; ++k) {
        CS_RCPtr<DisplayClient*> component = addClient(ClientId + 1 + k);
        components.push_back(component);
        host().i(-11).i(100 + k).i(0).i(0).i(0).i(0).i(0);
        EXPECT_EQ(serve(*component), "") << k;
        states.push_back(GlobalData::findGlobalData()->findSessionData(100 + k));
        ASSERT_NE(states.back(), nullptr);
        const unsigned long long started = states.back()->getPixelBudget().total();
        host().i(-54).i(1).p64(1024).p64(1024).i(32);
        EXPECT_EQ(serve(*component), k < Fitting ? "" : Caught) << "session " << k;
        EXPECT_EQ(states.back()->getPixelBudget().total(), started + (k < Fitting ? Surface : 0)) << k;
        EXPECT_LE(DCPixelBudget::processTotal(), bound) << k;
    }
    // The thread sanitizer's shadow of the surfaces' pixels is several times their size.
    if (!underThreadSanitizer()) {
        EXPECT_LT(peakResident() - start, static_cast<long>(bound - before) + GrowthLimit);
    }

    // The process's count is the sessions' own, and sessions that end give theirs back, for the
    // others to take.
    auto sessionsHold = [&](size_t from) {
        unsigned long long held = before;
        for (size_t k = from; k < states.size(); ++k)
            held += states[k]->getPixelBudget().total();
        return held;
    };
    EXPECT_EQ(DCPixelBudget::processTotal(), sessionsHold(0));
    for (size_t k = 0; k < Fitting; ++k)
        components[k]->release();
    EXPECT_EQ(DCPixelBudget::processTotal(), sessionsHold(Fitting));
    SessionData& last = *states.back();
    const unsigned long long lastHeld = last.getPixelBudget().total();
    host().i(-54).i(1).p64(1024).p64(1024).i(32);
    EXPECT_EQ(serve(*components.back()), "");
    EXPECT_EQ(last.getPixelBudget().total(), lastHeld + Surface);
    host().i(-48).i(1);
    EXPECT_EQ(serve(*components.back()), "");
    EXPECT_EQ(last.getPixelBudget().total(), lastHeld) << "a deleted surface gives its share back";
    EXPECT_EQ(DCPixelBudget::processTotal(), sessionsHold(Fitting));
}

} // namespace
