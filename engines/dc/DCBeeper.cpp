/*
 * Calls the sound function until it first fails, then never again.
 */
#include "dc/DCBeeper.h"

DCBeeper::DCBeeper(Sound sound) : m_sound(sound) {}

bool DCBeeper::beep()
{
    if (m_noDevice)
        return false;
    m_noDevice = !m_sound();
    return !m_noDevice;
}
