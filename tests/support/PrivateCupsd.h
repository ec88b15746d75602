#pragma once
// A cupsd of the test's own: configuration, state, spool and its socket in a scratch directory,
// reached through CUPS_SERVER (which the caller sets to socket()). Besides the system's
// backends it has "capture", whose queues append every job they print to a file. It stops, by
// its pid, with the object.

#include <string>

#include "platform/process/ChildProcess.h"

class ScratchDirectory;

class PrivateCupsd {
public:
    explicit PrivateCupsd(ScratchDirectory const& scratch);
    ~PrivateCupsd();
    PrivateCupsd(PrivateCupsd const&) = delete;
    PrivateCupsd& operator=(PrivateCupsd const&) = delete;

    std::string const& socket() const { return m_socket; }

    // Waits (at most 20 s) until the daemon accepts connections on its socket.
    bool waitUntilListening() const;

    // Adds an enabled raw queue whose jobs are appended to the returned file (made empty).
    // Needs CUPS_SERVER set to socket().
    std::string addCaptureQueue(std::string const& name) const;
    // The lines of `lpstat -W completed -o queue`; waits (at most 20 s) until there are count.
    std::string completedJobs(std::string const& queue, size_t count) const;

private:
    std::string m_root;
    std::string m_socket;
    ChildProcess m_daemon;
    bool m_started = false;
};
