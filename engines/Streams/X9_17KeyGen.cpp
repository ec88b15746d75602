/*
 * Steps a DES generator whose state m_v carries from call to call.
 */
#include "Streams/X9_17KeyGen.h"

#include <ctime>

long long X9_17KeyGen::nextKey()
{
    long long const t = m_des.encrypt((long long)std::clock());
    long long const r = m_des.encrypt(t ^ m_v);
    m_v = m_des.encrypt(t ^ r);
    return r;
}
