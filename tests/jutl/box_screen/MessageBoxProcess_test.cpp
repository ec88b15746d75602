// A message box's process ends with the program that showed it: killed with SIGKILL while the
// box is open, the program leaves no box behind.

#include "jutl/SDL/TiedMessageBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int BoundMs = 20000;

// The program: shows a box and waits for it (SDL waits for the box's process).
[[noreturn]] void showBox()
{
    const SDL_MessageBoxButtonData button{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, "Tied box", "Waiting", 1, &button, nullptr};
    int chosen = -1;
    VL_ShowTiedMessageBox(&box, &chosen);
    _exit(0);
}

// A descriptor that becomes readable when the process ends; -1 when there is none.
int processEnd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool endsWithin(int descriptor, int milliseconds)
{
    pollfd end{descriptor, POLLIN, 0};
    return poll(&end, 1, milliseconds) == 1;
}

// The first child of the process, once it has one (bounded); 0 when none came.
pid_t firstChildOf(pid_t parent, int parentEnd)
{
    const std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (int waited = 0; waited < BoundMs; waited += 10) {
        std::ifstream children(path);
        pid_t child = 0;
        if (children >> child)
            return child;
        // The parent's end (a box it could not show) ends the wait early.
        if (endsWithin(parentEnd, 10))
            return 0;
    }
    return 0;
}

TEST(MessageBoxUnderXvfb, TheBoxProcessEndsWithAKilledProgram)
{
    // The box's process comes to this process when the program goes, so the test can reap it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0)
        showBox();
    const int programEnd = processEnd(program);
    ASSERT_GE(programEnd, 0);
    const pid_t box = firstChildOf(program, programEnd);
    ASSERT_NE(box, 0) << "SDL showed the box without a process of its own";
    const int boxEnd = processEnd(box);
    ASSERT_GE(boxEnd, 0);

    ASSERT_EQ(kill(program, SIGKILL), 0);
    ASSERT_EQ(waitpid(program, nullptr, 0), program);
    const bool ended = endsWithin(boxEnd, BoundMs);
    EXPECT_TRUE(ended) << "the box's process outlived the program";
    if (!ended)
        kill(box, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(box, &status, 0), box);
    if (ended) {
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    close(boxEnd);
    close(programEnd);
}

} // namespace
