#include "platform/app/DocumentOpener.h"

#include <mutex>

#include "platform/process/ChildProcess.h"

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
    g_program = program.empty() ? std::string("xdg-open") : std::move(program);
}

int DocumentOpener::open(std::string const& path)
{
    ChildProcess opener;
    if (!opener.start({program(), path}))
        return -1;
    return opener.wait();
}
