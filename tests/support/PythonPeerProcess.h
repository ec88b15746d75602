#pragma once
// A Python peer of the tests (a script of the source tree: a host, a TLS or socket peer) run as a
// PeerProcess, "python3 <script> args...". A peer that listens reports its port as "port N".

#include <string>
#include <vector>

#include "tests/support/PeerProcess.h"

class PythonPeerProcess : public PeerProcess {
public:
    // script: its path from the source tree's root (e.g. "tests/host/host.py"). Throws
    // std::runtime_error as PeerProcess does.
    PythonPeerProcess(std::string const& script, std::vector<std::string> const& args, Errors errors = MergeErrors);

    // Reads lines up to the first "port N" and gives N; -1 when none came within ms or the output
    // ended. The lines before it are dropped.
    int reportedPort(int ms = 20000);
};
