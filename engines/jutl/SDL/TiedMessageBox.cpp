#include "jutl/SDL/TiedMessageBox.h"

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Set on the thread that shows a box, for as long as it shows it: the process it runs in. A fork
// copies the forking thread alone, so the child handler reads the value of the thread that
// forked, and children that other threads fork meanwhile are left alone.
thread_local pid_t t_boxParent = 0;

// Shared between the program and the box's process (a shared anonymous mapping survives the
// fork): the box's process id, which the box's process writes itself since SDL tells nobody, and
// the end of the boxes. Either side writes its field before it reads the other's, so a box that
// starts while the program ends sees the end, or the end sees the box.
struct SharedBoxState {
    std::atomic<pid_t> child;
    std::atomic<int> ending;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used across processes and in a signal handler");

std::atomic<SharedBoxState*> g_shared{nullptr};
std::atomic<bool> g_ending{false};
std::atomic<bool> g_ended{false};

SharedBoxState* mapSharedState()
{
    void* page = mmap(nullptr, sizeof(SharedBoxState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return nullptr;
    return new (page) SharedBoxState{{0}, {0}};
}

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
    if (SharedBoxState* state = g_shared.load()) {
        state->child.store(getpid());
        if (state->ending.load() != 0)
            _exit(1);
    }
}

} // namespace

int VL_ShowTiedMessageBox(const SDL_MessageBoxData* box, int* buttonId)
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        g_shared.store(mapSharedState());
        pthread_atfork(nullptr, nullptr, tieBoxChildToParent);
    });
    if (g_ending.load()) {
        g_ended.store(true);
        return SDL_SetError("The program is ending; the box is not shown.");
    }
    t_boxParent = getpid();
    const int result = SDL_ShowMessageBox(box, buttonId);
    t_boxParent = 0;
    if (SharedBoxState* state = g_shared.load())
        state->child.store(0);
    if (g_ending.load())
        g_ended.store(true);
    return result;
}

void VL_EndTiedMessageBoxes()
{
    g_ending.store(true);
    SharedBoxState* state = g_shared.load();
    if (state == nullptr)
        return;
    state->ending.store(1);
    const pid_t child = state->child.load();
    if (child > 0)
        kill(child, SIGKILL);
}

bool VL_TiedMessageBoxesEnding() { return g_ending.load(); }

bool VL_TiedMessageBoxWasEnded() { return g_ended.load(); }
