#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace {

std::string outputOf(std::vector<std::string> const& arguments, int* status = nullptr)
{
    ChildProcess child;
    EXPECT_TRUE(child.start(arguments, ChildProcess::PipeOutput));
    std::string out = child.readOutput();
    int result = child.wait();
    if (status != nullptr)
        *status = result;
    return out;
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAre)
{
    // Quotes, blanks, dollar signs and semicolons mean nothing here: no shell reads them.
    EXPECT_EQ(outputOf({"printf", "[%s]", "it's $HOME; rm -rf x", "a \"b\" c", ""}),
              "[it's $HOME; rm -rf x][a \"b\" c][]");
}

TEST(ChildProcess, InputGoesToTheChildAndItsExitCodeComesBack)
{
    ChildProcess cat;
    ASSERT_TRUE(cat.start({"cat"}, ChildProcess::PipeInput | ChildProcess::PipeOutput));
    std::string text = "line one\nline two\n";
    ASSERT_TRUE(cat.write(text.data(), text.size()));
    cat.closeInput();
    EXPECT_EQ(cat.readOutput(), text);
    EXPECT_EQ(ChildProcess::exitCode(cat.wait()), 0);
    EXPECT_FALSE(cat.running());
    EXPECT_EQ(cat.wait(), -1);

    int status = 0;
    outputOf({"false"}, &status);
    EXPECT_EQ(ChildProcess::exitCode(status), 1);
}

TEST(ChildProcess, WritingToAChildThatLeftFailsWithoutEndingUs)
{
    ChildProcess quitter;
    ASSERT_TRUE(quitter.start({"true"}, ChildProcess::PipeInput));
    std::vector<char> block(1 << 20, 'x');
    // The child exits without reading; once the pipe is gone the write fails.
    EXPECT_FALSE(quitter.write(block.data(), block.size()));
    EXPECT_FALSE(quitter.write(block.data(), 1));
    EXPECT_EQ(ChildProcess::exitCode(quitter.wait()), 0);
}

TEST(ChildProcess, ProgramsThatCannotStart)
{
    ChildProcess missing;
    EXPECT_FALSE(missing.start({"no-such-program-here-42"}, ChildProcess::PipeInput));
    EXPECT_FALSE(missing.running());
    EXPECT_FALSE(missing.write("x", 1));
    EXPECT_FALSE(missing.start({}));
}

// What this thread blocks or ignores does not reach the child: a child whose reader went must
// end by SIGPIPE, as a shell's would.
TEST(ChildProcess, ChildrenStartWithNoSignalBlockedAndSigpipeAtItsDefault)
{
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    std::string status = outputOf({"grep", "-E", "^(SigBlk|SigIgn)", "/proc/self/status"});
    sigaction(SIGPIPE, &before, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
    size_t ignored = status.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos) << status;
    unsigned long long mask = std::stoull(status.substr(ignored + 8, 16), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << status;
}

TEST(ChildProcess, TerminateEndsARunningChild)
{
    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.start({"sleep", "60"}));
    sleeper.terminate();
    int status = sleeper.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    sleeper.terminate();  // nothing left to end
}

}  // namespace
