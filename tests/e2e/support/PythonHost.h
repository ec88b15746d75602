#pragma once
// The Python test host (tests/host/host.py) as a child process: it listens on a free port of
// 127.0.0.1 and reports what it sees as lines; the test scripts it through commands.

#include <string>
#include <vector>

#include "tests/support/PythonPeerProcess.h"

class PythonHost {
public:
    // args: the host's options (--offer, --certificate, --behaviour, ...). Throws
    // std::runtime_error, with what the host printed, when it reports no port.
    explicit PythonHost(std::vector<std::string> const& args);
    ~PythonHost();
    PythonHost(PythonHost const&) = delete;
    PythonHost& operator=(PythonHost const&) = delete;

    int port() const { return m_port; }
    // The rest of the next line that starts with word and a blank, or "" when none came; the
    // lines read on the way are kept.
    std::string next(std::string const& word);
    void command(std::string const& line);
    // Stops the host and gives every line it printed; a host that saw the client break a rule
    // printed "violation ..." lines.
    std::vector<std::string> stop();
    std::vector<std::string> violations();

private:
    PythonPeerProcess m_process;
    std::vector<std::string> m_lines;
    int m_port = -1;
    bool m_stopped = false;
};
