#include "jutl/SDL/TiedMessageBox.h"

#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Set on the thread that shows a box, for as long as it shows it: the process it runs in. A fork
// copies the forking thread alone, so the child handler reads the value of the thread that
// forked, and children that other threads fork meanwhile are left alone.
thread_local pid_t t_boxParent = 0;

// Runs in every forked child (async-signal-safe calls only).
void tieBoxChildToParent()
{
    const pid_t parent = t_boxParent;
    if (parent == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the signal was set; the child would then wait forever.
    if (getppid() != parent)
        _exit(1);
}

} // namespace

int VL_ShowTiedMessageBox(const SDL_MessageBoxData* box, int* buttonId)
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, tieBoxChildToParent); });
    t_boxParent = getpid();
    const int result = SDL_ShowMessageBox(box, buttonId);
    t_boxParent = 0;
    return result;
}
