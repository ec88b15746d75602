#include "platform/process/PipeSignalBlock.h"

#include <pthread.h>
#include <ctime>

PipeSignalBlock::PipeSignalBlock()
{
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
}

// A SIGPIPE that was pending before the scope is left for its owner.
PipeSignalBlock::~PipeSignalBlock()
{
    if (!m_wasPending) {
        timespec none{0, 0};
        while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}
