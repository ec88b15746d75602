#pragma once
// Stopwatch over the 32-bit tick of GetTickCount, wrap-safe.

#include "jutl/SynchronizedImpl.h"

class SimpleTimerImplPthread : public SimpleTimerImpl {
public:
    using TickSource = unsigned long long (*)();

    // The tick source is GetTickCount unless another is given.
    explicit SimpleTimerImplPthread(TickSource tick = nullptr);

    // Now minus the start tick in unsigned 32-bit arithmetic.
    unsigned int getElapsedTime() const override;
    void restart() override;

private:
    TickSource m_tick;
    unsigned int m_start;
};
