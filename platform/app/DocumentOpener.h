#pragma once
// Opens a document with the desktop's preferred application ("xdg-open", found through PATH),
// the path passed as the one argument of the command, never through a shell.

#include <string>

class DocumentOpener {
public:
    // The command's name: "xdg-open" unless a test chose another program.
    static std::string program();
    static void setProgram(std::string program);

    // Runs the command on the path and waits for it: its wait status (0 when it succeeded), -1
    // when it cannot be run.
    static int open(std::string const& path);
};
