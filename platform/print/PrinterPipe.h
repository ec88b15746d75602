#pragma once
// A raw print job piped into the system's line-printer command ("lpr", found through PATH):
// the command runs from an argument vector, never through a shell, and reads the job's bytes
// from its standard input.

#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

class PrinterPipe {
public:
    // The command's name: "lpr" unless a test chose another program.
    static std::string program();
    static void setProgram(std::string program);

    PrinterPipe() = default;
    // A command that was not closed is ended first (SIGTERM), so that half a job is never
    // printed; then it is waited for.
    ~PrinterPipe();
    PrinterPipe(PrinterPipe const&) = delete;
    PrinterPipe& operator=(PrinterPipe const&) = delete;

    // Starts the command with these arguments (the program name goes in front); false when it
    // cannot be started.
    bool start(std::vector<std::string> const& arguments);
    // False when the bytes could not all be written (the command gone included).
    bool write(void const* data, size_t n);
    // Closes the pipe, which ends the job, and waits: the command's exit code, -1 when it did
    // not exit normally.
    int close();

private:
    ChildProcess m_child;
};
