#pragma once
// Waits, without sleeping itself, until every other thread of the process is asleep (blocked in
// the kernel or stopped), or until a bound passes; as seen in /proc/self/task. A pass that is
// followed by this before its counts are read (context switches, system calls) owns the sleeps
// and calls that its threads make after the pass's last event on the clock, such as a reading
// thread going back to its socket: read at once, those would fall into whatever pass comes next.

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace otherthreads {

// The state letter of the thread tid of this process, or 0 when it cannot be read (ended).
inline char stateOf(char const* tid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%s/stat", tid);
    int const file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[512];
    ssize_t const got = read(file, text, sizeof(text) - 1);
    close(file);
    if (got <= 0)
        return 0;
    text[got] = 0;
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    char const* end = std::strrchr(text, ')');
    return end != nullptr && end[1] == ' ' ? end[2] : 0;
}

// Whether every thread but the calling one is asleep now.
inline bool allAsleep()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return true;
    long const self = syscall(SYS_gettid);
    bool asleep = true;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.' || std::atol(entry->d_name) == self)
            continue;
        char const state = stateOf(entry->d_name);
        if (state == 'R') {
            asleep = false;
            break;
        }
    }
    closedir(tasks);
    return asleep;
}

// What read() gives (counts of the process's, comparable with ==) once every other thread is
// asleep and the counts did not change while that was checked, so that a thread that was just
// going to sleep has been counted; the last reading when bound passes first.
template <typename Read>
auto settled(Read read, std::chrono::microseconds bound) -> decltype(read())
{
    auto const deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto const before = read();
        if ((allAsleep() && read() == before) || std::chrono::steady_clock::now() >= deadline)
            return before;
    }
}

}  // namespace otherthreads
