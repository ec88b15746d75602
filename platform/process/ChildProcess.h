#pragma once
// A child process started from an argument vector (never through a shell), with its standard
// input and output optionally joined to pipes of ours. The child is waited for at the latest
// when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // NullOthers: the standard input (unless piped) and the standard error are /dev/null.
    enum Pipes { NoPipes = 0, PipeInput = 1, PipeOutput = 2, NullOthers = 4 };

    ChildProcess() = default;
    // Closes our pipe ends and waits for the child.
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // Starts arguments[0], looked up through PATH, with the arguments as they are, with every
    // signal unblocked and SIGPIPE at its default (so a reader that goes ends a writing child).
    // False (errno set) when no child could be started; a program that is not found also gives
    // false.
    // input: a descriptor (of ours, not taken over) that the child reads as its standard input
    // instead of a pipe.
    bool start(std::vector<std::string> const& arguments, int pipes = NoPipes, int input = -1);
    bool running() const { return m_pid > 0; }

    // Writes every byte to the child's input. False when the input is closed or the write fails
    // (the child gone included); the process is not ended by SIGPIPE.
    bool write(void const* data, size_t n);
    void closeInput();
    // Asks a running child to end (SIGTERM); wait() then collects it.
    void terminate();
    // Everything the child writes to its output until it closes it; read it before waiting.
    std::string readOutput();

    // Closes the input and waits for the child's end: its wait status, -1 without a child.
    int wait();

    // The exit code of a wait status, -1 when the child did not exit normally.
    static int exitCode(int status);

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};
