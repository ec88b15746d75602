/*
 * Stores a start tick and subtracts it from the current one; start 0xFFFFFFF0 and now 0x10 give
 * 0x20, 32 ticks.
 */
#include "jutl/MACOSX/SimpleTimerImplPthread.h"

#include "jutl/LookAlikes.h"

SimpleTimerImplPthread::SimpleTimerImplPthread(TickSource tick)
    : m_tick(tick != nullptr ? tick : &GetTickCount), m_start(static_cast<unsigned int>(m_tick()))
{
}

unsigned int SimpleTimerImplPthread::getElapsedTime() const
{
    return static_cast<unsigned int>(m_tick()) - m_start;
}

void SimpleTimerImplPthread::restart()
{
    m_start = static_cast<unsigned int>(m_tick());
}
