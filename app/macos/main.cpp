// The client program: the main thread's loop, from which the session thread is started.

#include "app/macos/ProgramStart.h"

int main(int argc, char** argv)
{
    return runProgram(argc, argv, nullptr);
}
