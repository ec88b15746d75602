// The pinger against a scripted peer: what each peer revision is sent while traffic flows or
// stalls, when a ping fails, and the pinger's thread (one at a time, stopped in its pause, never
// waiting for itself).

#include "clwdll/Pinger_c.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/runtime/CS_MessageCodes.h"
#include "tests/support/SituationRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr unsigned int Generous = 20000;

// A peer of a fixed revision; each counts() call returns the next scripted counts (the last one
// repeats). Request 1's replies come from a script too: true, false, or none (time-out). The
// connection's reading thread waits for a local channel's reader between readerBegins() and
// readerEnds().
class ScriptedPeer final : public PingerLink {
public:
    enum class Reply { Yes, No, Late };

    explicit ScriptedPeer(int revision) : m_revision(revision) {}

    void readerBegins() { moveReader(); }
    void readerEnds() { moveReader(); }
    // Waits until the pinger has looked at the peer's revision (once a ping) n times in all.
    bool waitForPings(int n)
    {
        std::unique_lock guard(m_lock);
        return m_pinged.wait_for(guard, std::chrono::milliseconds(Generous), [&] { return m_pings >= n; });
    }
    int pings()
    {
        std::lock_guard guard(m_lock);
        return m_pings;
    }

    std::deque<Counts> countsScript{{0, 0}};
    std::deque<Reply> replies;
    bool channel = true;
    bool answerPings = false;      // answer request 4 at once (request 5)
    Pinger_c* pinger = nullptr;

    std::vector<int> sent()
    {
        std::lock_guard guard(m_lock);
        return m_sent;
    }
    std::set<std::thread::id> pingingThreads()
    {
        std::lock_guard guard(m_lock);
        return m_threads;
    }
    Signal ended;
    Signal pinged;

    bool hasOwner() override { return true; }
    bool hasChannel() override { return channel; }
    Counts counts() override
    {
        std::lock_guard guard(m_lock);
        m_threads.insert(std::this_thread::get_id());
        Counts now = countsScript.front();
        if (countsScript.size() > 1)
            countsScript.pop_front();
        return now;
    }
    CS_LocalConsumerWaits::Mark readerWaits() override
    {
        std::lock_guard guard(m_lock);
        return m_readerWaits;
    }
    int peerRevision() override
    {
        std::lock_guard guard(m_lock);
        ++m_pings;
        m_pinged.notify_all();
        return m_revision;
    }
    void send(Request requestId) override
    {
        {
            std::lock_guard guard(m_lock);
            m_sent.push_back(requestId);
        }
        if (requestId == Pinger_c::Ping) {
            if (answerPings)
                pinger->answerArrived();
            pinged.set();
        }
    }
    bool ask(unsigned int) override
    {
        Reply reply = Reply::Yes;
        {
            std::lock_guard guard(m_lock);
            m_sent.push_back(Pinger_c::AreYouThere);
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            }
        }
        if (reply == Reply::Late)
            throw CS_Exception(static_cast<int>(corvane::msg::NoReply));
        return reply == Reply::Yes;
    }
    void endConnection() override { ended.set(); }

private:
    void moveReader()
    {
        std::lock_guard guard(m_lock);
        ++m_readerWaits.edges;
    }

    int m_revision;
    std::mutex m_lock;
    std::condition_variable m_pinged;
    int m_pings = 0;
    CS_LocalConsumerWaits::Mark m_readerWaits;
    std::vector<int> m_sent;
    std::set<std::thread::id> m_threads;
};

Pinger_c::Timing quick()
{
    Pinger_c::Timing timing;
    timing.period = 0;
    timing.replyWait = 0;
    timing.startPause = 0;
    return timing;
}

struct Made {
    std::shared_ptr<ScriptedPeer> peer;
    CS_RCPtr<Pinger_c*> pinger;
};

Made make(int revision, Pinger_c::Timing timing = quick())
{
    Made made;
    made.peer = std::make_shared<ScriptedPeer>(revision);
    made.pinger = new Pinger_c(made.peer, timing);
    made.peer->pinger = made.pinger.get();
    return made;
}

using Counts = PingerLink::Counts;

// The framework's monitoring and component server, then the recorder as the default monitor.
struct Framework {
    struct Started {
        Started()
        {
            CS_ProgramMonitor::init(0xffff, -1);
            CS_ComponentServer::initialize(CS_ComponentServer::DefaultLowId, CS_ComponentServer::DefaultHighId);
        }
        ~Started()
        {
            CS_ComponentServer::shutdown();
            CS_ProgramMonitor::shutdown();
        }
    };
    SituationRecorder* operator->() const { return recorder.operator->(); }
    Started started;
    SituationRecorder::Installed recorder;
};

TEST(Pinger, WhatEachRevisionIsSent)
{
    struct Case {
        const char* name;
        int revision;
        std::deque<Counts> counts;  // two counts() calls per ping
        std::vector<bool> results;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"revision 0 asks every time, traffic or not", 0, {{5, 5}, {5, 5}, {9, 9}, {9, 9}}, {true, true}, {1, 1}},
        {"revision 1, traffic both ways: nothing", 1, {{5, 5}, {5, 5}, {9, 9}, {9, 9}}, {true, true}, {}},
        {"revision 1, incoming only: alive", 1, {{5, 0}, {5, 0}, {9, 0}, {9, 0}}, {true, true}, {3, 3}},
        {"revision 1, nothing read: asks", 1, {{0, 5}, {0, 5}}, {true, true}, {1, 1}},
        {"revision 3 pings", 3, {{0, 0}}, {true, false}, {4}},
    };
    for (const auto& c : cases) {
        Framework recorder;
        Made made = make(c.revision);
        made.peer->countsScript = c.counts;
        std::vector<bool> results;
        for (size_t i = 0; i < c.results.size(); ++i)
            results.push_back(made.pinger->ping());
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(made.peer->sent(), c.sent) << c.name;
    }
}

TEST(Pinger, AnsweredPingsGoOnAndAMissingAnswerIsAFailure)
{
    Framework recorder;
    Made made = make(2);
    EXPECT_TRUE(made.pinger->ping());
    made.pinger->answerArrived();
    EXPECT_TRUE(made.pinger->ping());
    EXPECT_FALSE(made.pinger->ping());
    EXPECT_EQ(made.peer->sent(), (std::vector<int>{4, 4}));
    EXPECT_EQ(recorder->withId(11118).size(), 1u);
}

TEST(Pinger, RepliesOfRequestOne)
{
    struct Case {
        ScriptedPeer::Reply reply;
        std::deque<Counts> counts;
        bool readerWaits;  // the reading thread waits for a local channel's reader
        bool result;
    };
    const Case cases[] = {
        {ScriptedPeer::Reply::Yes, {{0, 0}}, false, true},
        {ScriptedPeer::Reply::No, {{0, 0}}, false, false},
        // Late, but data arrived meanwhile: answered.
        {ScriptedPeer::Reply::Late, {{0, 0}, {4, 0}}, false, true},
        {ScriptedPeer::Reply::Late, {{0, 0}}, false, false},
        // Late while the reply may wait unread behind a full local channel: answered.
        {ScriptedPeer::Reply::Late, {{0, 0}}, true, true},
        // A host that says no is not excused by a waiting reader.
        {ScriptedPeer::Reply::No, {{0, 0}}, true, false},
    };
    for (const auto& c : cases) {
        Framework recorder;
        Made made = make(0);
        made.peer->replies = {c.reply};
        made.peer->countsScript = c.counts;
        if (c.readerWaits)
            made.peer->readerBegins();
        EXPECT_EQ(made.pinger->ping(), c.result) << static_cast<int>(c.reply) << " " << c.readerWaits;
        EXPECT_EQ(recorder->withId(11118).size(), c.result ? 0u : 1u);
    }
}

// Revision 2 and up: a ping whose answer is missing while the connection's reading thread waits
// for a local channel's reader (the answer may be among the bytes it has not read) stays
// outstanding without failing, and no further request 4 is sent until the answer comes; once a
// whole period passes without such a wait, the missing answer fails the ping.
TEST(Pinger, AReaderWaitingForALocalChannelExcusesAMissingAnswer)
{
    enum Before { Nothing, WaitBegins, WaitEnds, WaitBeginsAndEnds, AnswerArrives };
    struct Case {
        const char* name;
        std::vector<std::pair<Before, bool>> pings;  // what happens before each ping, its result
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"no wait: the second ping fails", {{Nothing, true}, {Nothing, false}}, {4}},
        {"waiting at every look, then a whole period without a wait",
         {{Nothing, true}, {WaitBegins, true}, {Nothing, true}, {WaitEnds, true}, {Nothing, false}},
         {4}},
        {"a wait that began and ended within the period",
         {{Nothing, true}, {WaitBeginsAndEnds, true}, {Nothing, false}},
         {4}},
        {"the answer comes after the wait: pings go on",
         {{Nothing, true}, {WaitBegins, true}, {WaitEnds, true}, {AnswerArrives, true}, {Nothing, false}},
         {4, 4}},
        {"a wait before the first ping is not the answer's",
         {{WaitBeginsAndEnds, true}, {Nothing, false}},
         {4}},
    };
    for (const auto& c : cases) {
        Framework recorder;
        Made made = make(3);
        std::vector<bool> results;
        std::vector<bool> expected;
        for (auto [before, result] : c.pings) {
            if (before == WaitBegins || before == WaitBeginsAndEnds)
                made.peer->readerBegins();
            if (before == WaitEnds || before == WaitBeginsAndEnds)
                made.peer->readerEnds();
            if (before == AnswerArrives)
                made.pinger->answerArrived();
            results.push_back(made.pinger->ping());
            expected.push_back(result);
        }
        EXPECT_EQ(results, expected) << c.name;
        EXPECT_EQ(made.peer->sent(), c.sent) << c.name;
        EXPECT_EQ(recorder->withId(11118).size(), 1u) << c.name;
    }
}

// The pinger's own thread, its period made short: while the reading thread waits for a local
// channel's reader, a host that answers no ping ends nothing; once the reader goes on without
// waiting and still no answer comes, the connection ends within two pings.
TEST(Pinger, AHostSilentPastTheReadersWaitIsStillDetected)
{
    Framework recorder;
    Pinger_c::Timing shortPeriod = quick();
    shortPeriod.period = 5;
    Made made = make(3, shortPeriod);
    made.peer->readerBegins();
    ASSERT_TRUE(made.pinger->start(false));
    ASSERT_TRUE(made.peer->waitForPings(20));
    EXPECT_NE(made.peer->ended.wait(0), 0u);
    const int pingsBeforeTheEnd = made.peer->pings();
    made.peer->readerEnds();
    ASSERT_EQ(made.peer->ended.wait(Generous), 0u);
    EXPECT_EQ(made.pinger->stop(Generous), 0);
    // The ping under way when the wait ended may have seen it still waiting; the next one sees
    // that it ended, and the one after fails.
    EXPECT_LE(made.peer->pings(), pingsBeforeTheEnd + 3);
    EXPECT_EQ(made.peer->sent(), (std::vector<int>{4}));
    EXPECT_EQ(recorder->withId(11118).size(), 1u);
}

TEST(Pinger, ASecondStartKeepsTheRunningThread)
{
    Framework recorder;
    Made made = make(3);
    made.peer->answerPings = true;
    EXPECT_TRUE(made.pinger->start(true));
    EXPECT_TRUE(made.pinger->start(true));
    // Several pings, all from one thread, none failing.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(made.peer->pinged.wait(Generous), 0u);
        made.peer->pinged.reset();
    }
    EXPECT_EQ(made.pinger->stop(Generous), 0);
    EXPECT_EQ(made.peer->pingingThreads().size(), 1u);
    EXPECT_NE(made.peer->ended.wait(0), 0u);
    const auto sent = made.peer->sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 2), 2);
    EXPECT_TRUE(recorder->withId(11118).empty());
}

TEST(Pinger, StopCutsThePauseShort)
{
    Pinger_c::Timing slow;
    slow.period = 600000;
    slow.startPause = 600000;
    Made made = make(3, slow);
    EXPECT_EQ(made.pinger->stop(0), -1);
    ASSERT_TRUE(made.pinger->start(false));
    EXPECT_EQ(made.pinger->stop(Generous), 0);
    EXPECT_TRUE(made.peer->sent().empty());
}

TEST(Pinger, AFailedPingEndsTheConnectionAndTheThread)
{
    Framework recorder;
    Made made = make(2);
    ASSERT_TRUE(made.pinger->start(false));
    ASSERT_EQ(made.peer->ended.wait(Generous), 0u);
    EXPECT_EQ(made.pinger->stop(Generous), 0);
    EXPECT_EQ(made.peer->sent(), (std::vector<int>{4}));
}

TEST(Pinger, WithoutAChannelTheThreadStopsQuietly)
{
    Framework recorder;
    Made made = make(0);
    made.peer->channel = false;
    ASSERT_TRUE(made.pinger->start(false));
    EXPECT_EQ(made.pinger->stop(Generous), 0);
    EXPECT_NE(made.peer->ended.wait(0), 0u);
    EXPECT_TRUE(made.peer->sent().empty());
    EXPECT_TRUE(recorder->withId(11118).empty());
}

TEST(Pinger, ThePingerMayEndOnItsOwnThread)
{
    // The test lets go of the pinger while its thread runs; the thread's failed ping ends it, and
    // its last reference goes on that thread, whose destructor must not wait for itself.
    Framework recorder;
    Signal destroyed;
    auto peer = std::make_shared<ScriptedPeer>(2);
    std::shared_ptr<PingerLink> link(peer.get(), [&](PingerLink*) { destroyed.set(); });
    {
        CS_RCPtr<Pinger_c*> pinger(new Pinger_c(link, quick()));
        peer->pinger = pinger.get();
        link.reset();
        ASSERT_TRUE(pinger->start(false));
    }
    EXPECT_EQ(destroyed.wait(Generous), 0u);
    EXPECT_EQ(peer->ended.wait(0), 0u);
}

} // namespace
