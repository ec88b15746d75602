/*
 * Runs the pinger's pings on their own thread, which holds the pinger until onStopped drops it.
 */
#include "clwdll/PingerThread.h"

#include "clwdll/Pinger_c.h"

PingerThread::PingerThread(Pinger_c* pinger) : m_pinger(pinger) {}

bool PingerThread::isCurrentThread() const
{
    return pthread_equal(getThreadId(), pthread_self()) != 0;
}

void PingerThread::onStarted()
{
    if (Pinger_c* pinger = m_pinger.get())
        pinger->wakeSignal().wait(pinger->timing().startPause);
}

unsigned int PingerThread::doWork(bool&)
{
    Pinger_c* pinger = m_pinger.get();
    if (pinger == nullptr || isStopSignalSet())
        return 0;
    if (!pinger->ping() && !isStopSignalSet()) {
        try {
            pinger->link().endConnection();
        } catch (...) {
            // The connection is going anyway; the thread stops in either case.
        }
        stop(0);
    }
    return 0;
}

void PingerThread::onStopped()
{
    // This may drop the last reference and run ~Pinger_c on this very thread; its isCurrentThread
    // check keeps it from waiting for m_ended, which is not yet set.
    m_pinger.reset();
    m_ended.set();
}
