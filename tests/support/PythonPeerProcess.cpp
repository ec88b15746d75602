/*
 * Turns a script's path and arguments into a python3 command line for PeerProcess, and reads back
 * the port that a listening script prints.
 */
#include "tests/support/PythonPeerProcess.h"

#include <exception>

#include "tests/support/SourceTree.h"

namespace {

std::vector<std::string> pythonCommand(std::string const& script, std::vector<std::string> const& args)
{
    std::vector<std::string> argv{"python3", sourceTreePath(script)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

} // namespace

PythonPeerProcess::PythonPeerProcess(std::string const& script, std::vector<std::string> const& args, Errors errors)
    : PeerProcess(pythonCommand(script, args), errors)
{
}

int PythonPeerProcess::reportedPort(int ms)
{
    std::string port;
    if (!lineStartingWith("port ", port, ms))
        return -1;
    try {
        // "port 4711" leaves "4711" here. Text that is no number, or one too large for int, throws
        // and becomes -1.
        return std::stoi(port);
    } catch (std::exception const&) {
        return -1;
    }
}
