/*
 * Talks with the child process in lines of text. Every line next() reads goes into m_lines,
 * whether it matches or not, so stop() can return the whole record and violations() can filter it.
 */
#include "tests/e2e/support/PythonHost.h"

#include <stdexcept>

PythonHost::PythonHost(std::vector<std::string> const& args) : m_process("tests/host/host.py", args)
{
    const std::string port = next("port");
    if (port.empty()) {
        std::string said;
        for (std::string const& line : m_lines)
            said += "\n" + line;
        throw std::runtime_error("the Python host reported no port:" + said + m_process.pending());
    }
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
        // Reading on to the end line collects what the host still prints after its input closes.
        // m_stopped lets the destructor run after an earlier stop() without doing this twice.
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
