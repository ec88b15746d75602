/*
 * Polls a thread's state letter in /proc until it reads S, the thread is gone or time runs out.
 */
#include "ThreadState.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

char stateOf(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return '?';
    // The thread name stands in parentheses and may itself hold blanks or a parenthesis, so the
    // last one is sought: in "7 (a) b) S 1" the state is two characters after it.
    size_t const close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return '?';
    return line[close + 2];
}

}  // namespace

bool waitUntilSleeping(pid_t tid)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        char const state = stateOf(tid);
        if (state == 'S')
            return true;
        if (state == '?')
            return false;
        std::this_thread::yield();
    }
    return false;
}
