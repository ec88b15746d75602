// The session thread's connect–wait–reconnect loop, driven by a scripted runner and user: every
// attempt, box, question, dialog and pause is written to one transcript.

#include "app/macos/ConnectLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

using Transcript = std::vector<std::string>;

// Plays the user. Calls that show or ask something append a line to the log, and answers come from
// the front of a queue, with a fixed default once it is empty. A test therefore scripts only the
// answers that matter and compares the whole log at the end.
struct ScriptedShell final : SessionShell {
    Transcript log;
    std::deque<int> setbackAnswers;        // 1 when empty
    std::deque<bool> askAnswers;           // No when empty
    std::deque<std::optional<std::string>> dialogAnswers;  // Cancel when empty
    // Written by the runner after each attempt and read by the loop through lastError().
    int error = 0;
    bool giveUp = false;

    int setback(unsigned long messageId, unsigned long contactId, unsigned long boxType, const char* host, int port,
                unsigned long& status) override
    {
        log.push_back("setback " + std::to_string(messageId) + "/" + std::to_string(contactId) + " type " +
                      std::to_string(boxType) + " " + host + ":" + std::to_string(port));
        // Turns on bit 0x02 and keeps the other bits. An attempt can return the same bit itself,
        // and then no setback box follows it.
        status = (status & ~0x02ul) | 0x02;
        return next(setbackAnswers, 1);
    }
    bool ask(const std::string&, const std::string& text) override
    {
        log.push_back("ask " + text);
        return next(askAnswers, false);
    }
    void reconnectBox(bool show, const std::string& text, int* counter, int maximum) override
    {
        EXPECT_NE(counter, nullptr);
        log.push_back(show ? "box " + text + " max " + std::to_string(maximum) : "box closed");
    }
    bool connectionDialog(char**, int, std::string& address, bool& made) override
    {
        // Reports the dialog as made even when it is cancelled, so a cancel stays distinct from a
        // dialog that could not be created.
        made = true;
        auto answer = next(dialogAnswers, std::optional<std::string>{});
        log.push_back(answer ? "dialog " + *answer : "dialog cancelled");
        address = answer.value_or("");
        return answer.has_value();
    }
    int lastError() override { return error; }
    // Reads the flag and clears it, so one request to give up is taken once; giveUpRaised() only
    // looks.
    bool takeGiveUp() override
    {
        const bool was = giveUp;
        giveUp = false;
        return was;
    }
    bool giveUpRaised() override { return giveUp; }
    // Returns at once, so the 10000 ms pauses show up in the log without slowing the test.
    bool pause(unsigned int ms) override
    {
        log.push_back("pause " + std::to_string(ms));
        return true;
    }
    bool quitting() override { return false; }
    void say(const char* line) override { log.push_back(std::string("say ") + line); }

    // Removes and returns the oldest answer. An empty queue gives the fallback and stays empty, so
    // the fallback can be given any number of times.
    template <typename T>
    static T next(std::deque<T>& answers, T otherwise)
    {
        if (answers.empty())
            return otherwise;
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Each attempt takes the next scripted result (0: failed) and error; the script's hook runs after.
struct ScriptedRunner final : SessionRunner {
    explicit ScriptedRunner(ScriptedShell& shell) : shell(shell) {}
    // Shared with the fixture, so attempts land in the same log as boxes and questions and their
    // order can be compared.
    ScriptedShell& shell;
    std::deque<std::pair<unsigned long, int>> results;
    std::function<void(int attempt)> afterAttempt;
    int attempts = 0;

    unsigned long run(const char* host, int port, bool, char**, int, tagSC_ClientConnectInfo*, bool quietClose,
                      unsigned int timeout) override
    {
        EXPECT_EQ(timeout, 0xFFFFFFFFu);
        shell.log.push_back(std::string("attempt ") + host + ":" + std::to_string(port) + (quietClose ? " quiet" : ""));
        // Once the script runs out, further attempts fail with status 0 and error 0.
        auto [status, error] = ScriptedShell::next(results, std::pair<unsigned long, int>{0, 0});
        shell.error = error;
        ++attempts;
        // Runs after the error and the count are set but before the loop gets the status, so a
        // hook can raise giveUp in time for the loop's next look.
        if (afterAttempt)
            afterAttempt(attempts);
        return status;
    }
};

// Owns the shell, the runner and the connect info of one test. The shell is declared before the
// runner, which is bound to it.
class ConnectLoopTest : public ::testing::Test {
protected:
    // Turns the arguments into a C-style argv, reads the options from it and runs a new loop to
    // its end. The shell and runner stay as they are between calls, so a test that calls this
    // repeatedly must reset what it compares.
    unsigned long run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "/bin/client");
        // Pointers are taken only after the storage is complete, because growing the vector would
        // move the strings. Both vectors are members, so the pointers stay valid for the whole
        // run.
        m_storage = arguments;
        m_argv.clear();
        for (auto& argument : m_storage)
            m_argv.push_back(argument.data());
        // The closing null pointer is part of argv but not of argc, which is taken from the
        // storage.
        m_argv.push_back(nullptr);
        const int argc = static_cast<int>(m_storage.size());
        const SessionOptions options = readSessionOptions(argc, m_argv.data());
        ConnectLoop loop(shell, &runner, options, m_argv.data(), argc, info);
        return loop.run();
    }

    ScriptedShell shell;
    ScriptedRunner runner{shell};
    tagSC_ClientConnectInfo info;
    std::vector<std::string> m_storage;
    std::vector<char*> m_argv;
};

TEST_F(ConnectLoopTest, TheSecondOfTwoHostsIsTriedAtOnceWithoutAMessage)
{
    // Status 0 with error 25 is a refused attempt; 0x04 ends the loop and becomes its result. Host
    // "a" names no port and gets 491, "b" brings its own 600.
    runner.results = {{0, 25}, {0x04, 0}};
    EXPECT_EQ(run({"-h", "a;b:600"}), 0x04u);
    EXPECT_EQ(shell.log, (Transcript{"attempt a:491 quiet", "attempt b:600 quiet"}));
}

TEST_F(ConnectLoopTest, WhenEveryHostRefusesTheMessageNamesSeveralHostsAndTheDialogOpens)
{
    // The empty entry between the two semicolons is skipped. The address from the dialog replaces
    // the list, and as a single host it is tried without "quiet".
    runner.results = {{0, 25}, {0, 25}, {0x20, 0}};
    shell.dialogAnswers = {std::string("c")};
    EXPECT_EQ(run({"-h", "a;;b"}), 0x20u);
    EXPECT_EQ(shell.log, (Transcript{"attempt a:491 quiet", "attempt b:491 quiet", "setback 30040/30042 type 16 MULTIPLE:491",
                                     "dialog c", "attempt c:491"}));
}

TEST_F(ConnectLoopTest, TheMessageOfAFailedConnectionFollowsTheLastError)
{
    // Each error number selects the message id, and 11146 also changes the contact id. Error 23,
    // for instance, gives 30057/30042.
    const std::pair<int, const char*> cases[] = {
        {23, "setback 30057/30042 type 16 h:7"}, {25, "setback 30053/30042 type 16 h:7"},
        {30, "setback 30041/30042 type 16 h:7"}, {11146, "setback 30039/30052 type 16 h:7"},
    };
    for (const auto& [error, box] : cases) {
        shell.log.clear();
        runner.results = {{0, error}};
        EXPECT_EQ(run({"-h", "h:7"}), 4u);
        EXPECT_EQ(shell.log, (Transcript{"attempt h:7", box, "dialog cancelled"})) << error;
    }
}

TEST_F(ConnectLoopTest, CancelInTheDialogEndsTheLoopWithoutTheMissingHostBox)
{
    // Without a host the dialog comes before any attempt; cancelling it gives status 4.
    EXPECT_EQ(run({}), 4u);
    EXPECT_EQ(shell.log, (Transcript{"dialog cancelled"}));
}

TEST_F(ConnectLoopTest, AMessageTheSessionShowedIsNotShownAgain)
{
    // The attempt returns with bit 0x02 already set, so the loop goes from the failure straight to
    // the dialog.
    runner.results = {{0x02, 25}};
    EXPECT_EQ(run({"-h", "h"}), 4u);
    EXPECT_EQ(shell.log, (Transcript{"attempt h:491", "dialog cancelled"}));
}

TEST_F(ConnectLoopTest, TwoReconnectAttemptsThenTheQuestion)
{
    // Status 0x01 is a dropped connection. The first new attempt follows at once, and the pause
    // lies between attempts, not after the last one. The unanswered question counts as No and
    // gives 0.
    runner.results = {{0x01, 0}, {0, 25}, {0, 25}};
    EXPECT_EQ(run({"-h", "h", "-autoreconnect", "2"}), 0u);
    EXPECT_EQ(shell.log, (Transcript{"attempt h:491", "box The connection to h was dropped. Trying to reconnect... max 2",
                                     "attempt h:491 quiet", "pause 10000", "attempt h:491 quiet", "box closed",
                                     "ask Failed to reconnect to h. Continue trying?", "box closed"}));
}

TEST_F(ConnectLoopTest, YesToTheQuestionStartsANewSeriesAtOnce)
{
    runner.results = {{0x01, 0}, {0, 25}, {0x04, 0}};
    // Yes opens a second series of one attempt. Its box no longer mentions the drop, and no pause
    // comes before the attempt.
    shell.askAnswers = {true};
    EXPECT_EQ(run({"-h", "h", "-autoreconnect", "1"}), 0x04u);
    EXPECT_EQ(shell.log, (Transcript{"attempt h:491", "box The connection to h was dropped. Trying to reconnect... max 1",
                                     "attempt h:491 quiet", "box closed", "ask Failed to reconnect to h. Continue trying?",
                                     "box Trying to reconnect to h... max 1", "attempt h:491 quiet"}));
}

TEST_F(ConnectLoopTest, WithoutAutomaticAttemptsTheUserIsAskedAfterTheDropAndEachFailure)
{
    runner.results = {{0x01, 0}, {0, 25}, {0, 25}};
    // The answers are used in order: 6 to a question leads to another attempt, 1 acknowledges a
    // failure box, and the final 7 ends the loop with 4.
    shell.setbackAnswers = {6, 1, 6, 1, 7};
    wcscpy(info.authority, L"auth");
    EXPECT_EQ(run({"-h", "h", "-autoreconnect", "0"}), 4u);
    EXPECT_EQ(shell.log,
              (Transcript{"attempt h:491", "setback 30037/30050 type 36 h:491", "attempt h:491",
                          "setback 30053/30042 type 16 h:491", "setback 30038/30051 type 36 h:491", "attempt h:491",
                          "setback 30053/30042 type 16 h:491", "setback 30038/30051 type 36 h:491",
                          "say Terminating session because the user chose not to reconnect.", "box closed"}));
    // The authority text set before the run must have been cleared by its end.
    EXPECT_EQ(info.authority[0], L'\0');
}

TEST_F(ConnectLoopTest, NoToTheFirstQuestionAfterADropEndsWithFour)
{
    runner.results = {{0x01, 0}};
    shell.setbackAnswers = {7};
    EXPECT_EQ(run({"-h", "h", "-autoreconnect", "0"}), 4u);
    EXPECT_EQ(shell.log, (Transcript{"attempt h:491", "setback 30037/30050 type 36 h:491",
                                     "say Terminating session because the user chose not to reconnect.", "box closed"}));
}

TEST_F(ConnectLoopTest, NeverEndingAttemptsStopOnlyWhenTheUserGivesUp)
{
    runner.results = {{0x01, 0}};
    // Attempt 1 drops and attempts 2 to 6 are the reconnects, so there are four pauses between
    // them. Giving up after attempt 6 prevents a fifth pause and leads to the question.
    runner.afterAttempt = [&](int attempt) {
        if (attempt == 6)
            shell.giveUp = true;
    };
    EXPECT_EQ(run({"-h", "h", "-autoreconnect", "-1"}), 0u);
    EXPECT_EQ(runner.attempts, 6);
    ASSERT_GE(shell.log.size(), 3u);
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "pause 10000"), 4);
    EXPECT_EQ(Transcript(shell.log.end() - 3, shell.log.end()),
              (Transcript{"box closed", "ask Failed to reconnect to h. Continue trying?", "box closed"}));
}

TEST_F(ConnectLoopTest, AfterADropAmongSeveralHostsTheRestAreTriedFirstAndTheBridgeTargetDropped)
{
    // The drop on "a" first moves on to "b", with no box and no pause. Only when "b" refuses does
    // the reconnect box open, and the series starts again at "a".
    runner.results = {{0x01, 0}, {0, 25}, {0x04, 0}};
    info.bridgeTarget = L"relay";
    EXPECT_EQ(run({"-h", "a;b", "-autoreconnect", "3"}), 0x04u);
    // A bridge target that was set before the drop must not survive into the later attempts.
    EXPECT_FALSE(info.bridgeTarget.has_value());
    EXPECT_EQ(shell.log, (Transcript{"attempt a:491 quiet", "attempt b:491 quiet",
                                     "box The connection to a was dropped. Trying to reconnect... max 3",
                                     "attempt a:491 quiet"}));
}

// Two hosts, the first drops and then both refuse: with automatic attempts every attempt tries
// both hosts, the second 10 s after the first, then the question; asking at once, "Yes" retries
// the host that dropped and nothing else. No attempt goes to an empty host.
TEST_F(ConnectLoopTest, AfterADropAmongTwoHostsThatBothRefuse)
{
    struct Case {
        const char* attempts;
        std::deque<int> setbackAnswers;
        std::deque<bool> askAnswers;
        unsigned long status;
        Transcript transcript;
    };
    const Case cases[] = {
        {"2",
         {},
         {false},
         0,
         {"attempt a:491 quiet", "attempt b:491 quiet", "box The connection to a was dropped. Trying to reconnect... max 2",
          "attempt a:491 quiet", "attempt b:491 quiet", "pause 10000", "attempt a:491 quiet", "attempt b:491 quiet",
          "box closed", "ask Failed to reconnect to a. Continue trying?", "box closed"}},
        {"0",
         {6, 1, 6, 1, 7},
         {},
         4,
         {"attempt a:491 quiet", "setback 30037/30050 type 36 a:491", "attempt a:491", "setback 30053/30042 type 16 a:491",
          "setback 30038/30051 type 36 a:491", "attempt a:491", "setback 30053/30042 type 16 a:491",
          "setback 30038/30051 type 36 a:491", "say Terminating session because the user chose not to reconnect.",
          "box closed"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attempts);
        // Log, answers and results are replaced for each case, because the shell and runner are
        // shared and a case leaves unused results behind: the first takes six of the eight, the
        // second three.
        shell.log.clear();
        shell.setbackAnswers = c.setbackAnswers;
        shell.askAnswers = c.askAnswers;
        // The close at the end is never reached; a loop that walked on would end there.
        runner.results = {{0x01, 0}, {0, 25}, {0, 25}, {0, 25}, {0, 25}, {0, 25}, {0, 25}, {0x04, 0}};
        EXPECT_EQ(run({"-h", "a;b", "-autoreconnect", c.attempts}), c.status);
        EXPECT_EQ(shell.log, c.transcript);
    }
}

TEST_F(ConnectLoopTest, WithoutASessionRunnerTheLoopEndsWithFour)
{
    // The options are filled in directly, so no argv is needed. With no runner the loop says why
    // and ends before any attempt or dialog.
    SessionOptions options;
    options.hostList = "h";
    ConnectLoop withHost(shell, nullptr, options, nullptr, 0, info);
    EXPECT_EQ(withHost.run(), 4u);
    EXPECT_EQ(shell.log, (Transcript{"say Terminating session because the session instantiator is not in the map."}));
}

} // namespace
