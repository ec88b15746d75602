#pragma once
// The ANSI X9.17 generator of 64-bit values over DES, driven by the processor-time clock.

#include "Streams/DES.h"

class X9_17KeyGen {
public:
    X9_17KeyGen(long long key, long long seed) : m_des(key), m_v(seed) {}

    // T = DES(clock()), R = DES(T ^ V), V = DES(T ^ R); returns R.
    long long nextKey();

private:
    DES m_des;
    long long m_v;
};
