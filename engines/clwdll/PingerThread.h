#pragma once
// The pinger's thread: after a short pause it pings again and again; when a ping fails it ends
// the connection and stops.

#include "cs/CS_RCPtr.h"
#include "cs/RCThread.h"
#include "jutl/Signal.h"

#include <pthread.h>

class Pinger_c;

class PingerThread : public corvane::RCThread {
public:
    explicit PingerThread(Pinger_c* pinger);

    // Set once the thread's loop and onStopped are over (or the loop ended by a throw).
    Signal& endedSignal() { return m_ended; }
    bool isCurrentThread() const;

protected:
    // The pause before the first ping, on the thread, cut short by the pinger's wake signal.
    void onStarted() override;
    // One ping; after a failure that no stop asked for, ends the connection and stops.
    unsigned int doWork(bool& moreWork) override;
    // Drops the pinger and sets the ended signal.
    void onStopped() override;

private:
    CS_RCPtr<Pinger_c*> m_pinger;
    Signal m_ended;
};
