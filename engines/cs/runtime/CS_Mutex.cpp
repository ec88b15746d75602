/*
 * Forwards locking and unlocking to the owned TimedMutex, whose release result of 1 becomes true.
 */
#include "cs/runtime/CS_Mutex.h"

#include "jutl/TimedMutex.h"

CS_Mutex::CS_Mutex(void*) : m_mutex(std::make_unique<TimedMutex>()) {}

CS_Mutex::~CS_Mutex() = default;

unsigned int CS_Mutex::lock(unsigned int ms)
{
    return m_mutex->lock(ms);
}

bool CS_Mutex::unlock()
{
    return m_mutex->unlock() == 1;
}
