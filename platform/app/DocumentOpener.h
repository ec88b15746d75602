#pragma once
// Opens a document with the desktop's preferred application ("xdg-open", found through PATH),
// the path passed as the one argument of the command, never through a shell.

#include <chrono>
#include <string>

class DocumentOpener {
public:
    // How long open waits for the command's status. Without a desktop environment the command
    // stays until the viewer closes; it is not waited for beyond this.
    static constexpr std::chrono::milliseconds StatusWait{2000};
    // Openers that may stay at once; past that open runs no further one.
    static constexpr int MaxLingering = 16;

    // The command's name: "xdg-open" unless a test chose another program.
    static std::string program();
    static void setProgram(std::string program);

    // Runs the command on the path and waits for it at most StatusWait: its wait status (0 when
    // it succeeded), 0 when it still runs by then (it started; it is reaped when it ends), -1
    // when it cannot be run.
    static int open(std::string const& path);
};
