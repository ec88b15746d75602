#pragma once
// A helper program run as a peer of the test (python3 peers, the openssl command): its stdin is
// written by the test, its stdout (and, unless asked otherwise, its stderr) read line by line.
// The child is ended when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

class PeerProcess {
public:
    enum Errors { MergeErrors, KeepErrors };

    // Starts argv[0] (searched on PATH) with the arguments; throws std::runtime_error when it
    // cannot. KeepErrors leaves the child's stderr on the test's own.
    explicit PeerProcess(std::vector<std::string> const& argv, Errors errors = MergeErrors);
    ~PeerProcess();
    PeerProcess(PeerProcess const&) = delete;
    PeerProcess& operator=(PeerProcess const&) = delete;

    void write(std::string const& text);
    // Closes the child's stdin.
    void closeInput();
    // The next line of output without its line end; false when none came within ms or the
    // output ended.
    bool nextLine(std::string& line, int ms = 20000);
    // Reads lines until one starts with prefix; its remainder, or false as for nextLine.
    bool lineStartingWith(std::string const& prefix, std::string& rest, int ms = 20000);
    // Everything read so far and not yet taken as a line.
    std::string const& pending() const { return m_pending; }
    // Waits for the child to end (at most ms) and gives its exit status, -1 when it did not end.
    int wait(int ms = 20000);

    // Runs a command to its end; true when it exited with 0. The output goes into output.
    static bool run(std::vector<std::string> const& argv, std::string* output = nullptr);

private:
    bool readMore(int ms);

    pid_t m_pid;
    int m_toChild;
    int m_fromChild;
    std::string m_pending;
    std::string m_all;
    bool m_outputEnded = false;
};
