#pragma once
// A raw print job for the system's line-printer command ("lpr", found through PATH): its bytes
// are spooled as they arrive, and only a job that is closed runs the command, from an argument
// vector, never through a shell, with the whole spool as its standard input. A job that is not
// closed, however the session or the process ends, never reaches the command.

#include <chrono>
#include <string>
#include <vector>

#include "platform/print/JobSpool.h"

class PrinterPipe {
public:
    // How long close waits for the command's status. A command that takes longer has the whole
    // job in a file of its own and goes on with it; it is reaped when it ends.
    static constexpr std::chrono::milliseconds StatusWait{2000};

    // The command's name: "lpr" unless a test chose another program.
    static std::string program();
    static void setProgram(std::string program);

    // spoolDirectory: where a job past the spool's memory limit is kept.
    explicit PrinterPipe(std::string spoolDirectory = {});
    PrinterPipe(PrinterPipe const&) = delete;
    PrinterPipe& operator=(PrinterPipe const&) = delete;

    // Takes the command's arguments (the program name goes in front) for the job.
    void start(std::vector<std::string> const& arguments);
    // False when the bytes cannot be spooled.
    bool write(void const* data, size_t n);
    // Runs the command on the spooled job and waits for it at most StatusWait: its exit code
    // (also 0 when it still runs then), -1 when it cannot be run or did not exit normally.
    int close();

    size_t spooled() const { return m_spool.size(); }

private:
    std::vector<std::string> m_arguments;
    JobSpool m_spool;
};
