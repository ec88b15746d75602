/*
 * Runs the configured command on a path as a child process, then passes ownership of the child to
 * ChildWatch for the bounded wait. A mutex guards the command's name.
 */
#include "platform/app/DocumentOpener.h"

#include <memory>
#include <mutex>

#include "platform/process/ChildProcess.h"
#include "platform/process/ChildWatch.h"

namespace {

std::mutex g_programLock;
std::string g_program = "xdg-open";

}  // namespace

std::string DocumentOpener::program()
{
    std::lock_guard<std::mutex> guard(g_programLock);
    return g_program;
}

void DocumentOpener::setProgram(std::string program)
{
    std::lock_guard<std::mutex> guard(g_programLock);
    // An empty name restores the default.
    g_program = program.empty() ? std::string("xdg-open") : std::move(program);
}

int DocumentOpener::open(std::string const& path)
{
    if (ChildWatch::lingering() >= MaxLingering)
        return -1;
    auto opener = std::make_unique<ChildProcess>();
    if (!opener->start({program(), path}))
        return -1;
    // No value from the wait is reported as 0.
    return ChildWatch::waitFor(std::move(opener), StatusWait).value_or(0);
}
