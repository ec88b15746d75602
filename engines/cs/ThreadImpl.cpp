#include "cs/ThreadImpl.h"

#include "cs/CS_MessageCodes.h"
#include "cs/Exception.h"
#include "cs/Logger.h"
#include "jutl/WaitResult.h"

#include <exception>

namespace corvane {

unsigned int ThreadImpl::getDefaultExitCode() const
{
    const unsigned int code = Exception::getLastError();
    return code == 1 ? 0 : code;
}

void ThreadImpl::finish()
{
    m_stopped.store(true);
    dropOwner();
}

unsigned int ThreadImpl::run()
{
    const CS_RCPtr<RCThread*> thread = m_thread;
    m_started.store(true);
    const int id = static_cast<int>(pthread_self());
    try {
        thread->onStarted();
        for (;;) {
            bool moreWork = false;
            const unsigned int delay = thread->doWork(moreWork);
            if (m_stopSignal.wait(delay) == WAIT_OBJECT_0)
                break;
        }
    } catch (const Exception& e) {
        if (e.getMessageCode() == msg::WouldBlock) {
            Logger::Default::discardRecordedMessages();
            finish();
            return kWouldBlock;
        }
        Logger::Default::logError(L"Caught Exception while executing thread %d.", id);
        finish();
        return kFailed;
    } catch (...) {
        // Whatever the work threw ends this thread; it is logged and the thread let go.
        Logger::Default::logError(L"Caught exception while executing thread %d.", id);
        finish();
        return kFailed;
    }

    try {
        thread->onStopped();
    } catch (...) {
        // A failure to release the thread's resources ends the loop as well, with its own code.
        Logger::Default::logError(L"Caught exception while releases resources for thread %d.", id);
        Exception::setLastError(msg::UnexpectedFailure);
    }
    m_exitCode.store(getDefaultExitCode());
    finish();
    return kStopped;
}

} // namespace corvane
