#include "Streams/RingAccess.h"

#include "Streams/IOException.h"

#include "jutl/Signal.h"

namespace ring {

namespace {

// 400 looks with a pause between them: about 14 us where this was measured (34 ns a pause).
// The other side of a ring usually moves its position within a fraction of that, and a sleep
// on the ring's signal costs far more once it is needed: 10 us of the waking side's time and
// 23-32 us until the sleeper runs again when it sleeps on another, idle processor. Looking for
// about half that wake-up spares most sleeps and costs less than the sleep it spares.
constexpr int kSpins = 400;

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

bool movesSoon(int& position, int seen)
{
    for (int i = 0; i < kSpins; ++i) {
        if (peek(position) != seen)
            return true;
        relax();
    }
    return false;
}

unsigned char* storage(const tagBUFFERINFO* ring)
{
    if (ring == nullptr || ring->data == nullptr)
        raiseTerminated();
    return ring->data;
}

void waitFor(Signal& signal, unsigned int ms, const char* timeoutText, const char* errorText)
{
    const unsigned int result = signal.wait(ms);
    if (result == WAIT_TIMEOUT)
        throw IOException(timeoutText);
    if (result != WAIT_OBJECT_0)
        throw IOException(errorText);
}

void raiseClosed()
{
    throw IOException("The stream has been closed.");
}

void raiseTerminated()
{
    throw IOException("The peer has terminated.");
}

} // namespace ring
