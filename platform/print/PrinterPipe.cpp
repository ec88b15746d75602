#include "platform/print/PrinterPipe.h"

#include <mutex>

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

PrinterPipe::~PrinterPipe()
{
    if (m_child.running()) {
        m_child.terminate();
        m_child.wait();
    }
}

bool PrinterPipe::start(std::vector<std::string> const& arguments)
{
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return m_child.start(argv, ChildProcess::PipeInput);
}

bool PrinterPipe::write(void const* data, size_t n)
{
    return m_child.write(data, n);
}

int PrinterPipe::close()
{
    return ChildProcess::exitCode(m_child.wait());
}
