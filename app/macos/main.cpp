// The client program: the main thread's loop, from which the session thread is started.

#include "app/macos/DesktopSessionShell.h"
#include "app/macos/ProgramStart.h"
#include "app/macos/scThread.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Lives until _Exit below, as long as the session thread can use it.
    SessionThreadEnd sessionEnd;
    const int status = runProgram(argc, argv, [&sessionEnd](int count, char** arguments) {
        // The session thread lives as long as the program; the loop does not look at how its
        // start went (its own failures end it with a message).
        static scThread* session = nullptr;
        if (session != nullptr)
            return;
        session = new scThread(std::make_unique<DesktopSessionShell>(), sessionEnd);
        session->addRef();
        session->init(count, arguments);
        session->start();
    }, sessionEnd);
    // The loop ends without waiting for the other threads (the session thread may still be
    // connected): the process ends here, without destroying static objects under their feet.
    std::fflush(nullptr);
    std::_Exit(status);
}
