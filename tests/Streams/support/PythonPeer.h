#pragma once
// Runs peer.py (beside this file) as a child process: a TCP or UDP peer on 127.0.0.1 that
// reports what it sees, one line at a time. The child ends when this object goes.

#include "tests/support/PythonPeerProcess.h"

#include <string>
#include <vector>

class PythonPeer {
public:
    // Starts "python3 peer.py args..." and reads the port it reports.
    explicit PythonPeer(std::vector<std::string> const& args);

    // The port the peer bound.
    int port() const { return m_port; }
    // The next line the peer printed, split at blanks; empty when none came within 10 s or
    // the peer ended.
    std::vector<std::string> nextLine();

private:
    PythonPeerProcess m_process;
    int m_port = -1;
};

// A TCP port on 127.0.0.1 that refuses connections while this object lives: it is bound
// without listening, so no other process can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(RefusingPort const&) = delete;
    RefusingPort& operator=(RefusingPort const&) = delete;

    int port() const { return m_port; }

private:
    int m_fd;
    int m_port;
};
