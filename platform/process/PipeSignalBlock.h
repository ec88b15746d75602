#pragma once
// Holds SIGPIPE back from the calling thread for a scope of writes to a pipe or a socket, and
// drops one that those writes raised, so that a peer that went away makes the write fail
// instead of ending the process. For writes that cannot ask for MSG_NOSIGNAL themselves (pipes,
// and OpenSSL's writes to its socket).

#include <csignal>

class PipeSignalBlock {
public:
    PipeSignalBlock();
    ~PipeSignalBlock();
    PipeSignalBlock(PipeSignalBlock const&) = delete;
    PipeSignalBlock& operator=(PipeSignalBlock const&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};
