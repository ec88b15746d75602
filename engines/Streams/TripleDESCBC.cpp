#include "Streams/TripleDESCBC.h"

TripleDESCBC::TripleDESCBC(long long k1, long long k2)
    : TripleDESCBCInner(std::make_unique<TripleDES>(k1, k2)), CBCCipher(m_tripleDES.get())
{
}

TripleDESCBC::TripleDESCBC(long long k1, long long k2, long long k3)
    : TripleDESCBCInner(std::make_unique<TripleDES>(k1, k2, k3)), CBCCipher(m_tripleDES.get())
{
}
