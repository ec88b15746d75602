#include "tests/e2e/support/PythonHost.h"

#include <filesystem>

namespace {

std::vector<std::string> hostCommand(std::vector<std::string> const& args)
{
    const auto script = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "host" / "host.py";
    std::vector<std::string> argv{"python3", script.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

} // namespace

PythonHost::PythonHost(std::vector<std::string> const& args) : m_process(hostCommand(args))
{
    const std::string port = next("port");
    if (!port.empty())
        m_port = std::stoi(port);
}

PythonHost::~PythonHost()
{
    stop();
}

std::string PythonHost::next(std::string const& word)
{
    std::string line;
    while (m_process.nextLine(line)) {
        m_lines.push_back(line);
        if (line.rfind(word + " ", 0) == 0)
            return line.substr(word.size() + 1);
        if (line == word)
            return line;
    }
    return "";
}

void PythonHost::command(std::string const& line)
{
    m_process.write(line + "\n");
}

std::vector<std::string> PythonHost::stop()
{
    if (!m_stopped) {
        m_stopped = true;
        m_process.closeInput();
        next("end");
        m_process.wait();
    }
    return m_lines;
}

std::vector<std::string> PythonHost::violations()
{
    std::vector<std::string> found;
    for (std::string const& line : stop())
        if (line.rfind("violation ", 0) == 0)
            found.push_back(line);
    return found;
}
