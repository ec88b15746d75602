/*
 * Gathers a print job in a spool and runs the line-printer command on it in close. start only
 * stores the arguments and write only fills the spool, so a command that cannot be run shows up
 * first in close. The program name is shared by the process and guarded by a lock.
 */
#include "platform/print/PrinterPipe.h"

#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/process/ChildProcess.h"
#include "platform/process/ChildWatch.h"

namespace {

std::mutex g_programLock;
std::string g_program = "lpr";

}  // namespace

std::string PrinterPipe::program()
{
    std::lock_guard<std::mutex> guard(g_programLock);
    return g_program;
}

void PrinterPipe::setProgram(std::string program)
{
    std::lock_guard<std::mutex> guard(g_programLock);
    g_program = program.empty() ? std::string("lpr") : std::move(program);
}

PrinterPipe::PrinterPipe(std::string spoolDirectory) : m_spool(std::move(spoolDirectory)) {}

void PrinterPipe::start(std::vector<std::string> const& arguments)
{
    m_arguments = arguments;
}

bool PrinterPipe::write(void const* data, size_t n)
{
    return m_spool.append(data, n);
}

int PrinterPipe::close()
{
    int input = m_spool.readableCopy();
    if (input < 0)
        return -1;
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), m_arguments.begin(), m_arguments.end());
    auto command = std::make_unique<ChildProcess>();
    bool started = command->start(argv, ChildProcess::NoPipes, input);
    ::close(input);
    if (!started)
        return -1;
    // Ownership of the command passes on here, so it can outlast this call; no status within
    // StatusWait is reported as 0.
    std::optional<int> status = ChildWatch::waitFor(std::move(command), StatusWait);
    return status ? ChildProcess::exitCode(*status) : 0;
}
