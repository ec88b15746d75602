/*
 * Chains three block ciphers, with the middle one run in the opposite direction, and builds triple
 * DES on that chain. The output block also holds the result of the first step.
 */
#include "Streams/EDECipher.h"

// The first cipher's block size sizes both middle buffers, so all three ciphers must share it.
EDECipher::EDECipher(Cipher const* first, Cipher const* second, Cipher const* third)
    : m_first(first),
      m_second(second),
      m_third(third),
      m_encipherMiddle(first->blockSize()),
      m_decipherMiddle(first->blockSize())
{
}

void EDECipher::encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const
{
    unsigned char* middle = m_encipherMiddle.data();
    m_first->encipherBlock(in, inOff, out, outOff);
    m_second->decipherBlock(out, outOff, middle, 0);
    m_third->encipherBlock(middle, 0, out, outOff);
}

// Undoes encipherBlock by taking the inverse of each step in reverse order, third cipher first.
void EDECipher::decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const
{
    unsigned char* middle = m_decipherMiddle.data();
    m_third->decipherBlock(in, inOff, out, outOff);
    m_second->encipherBlock(out, outOff, middle, 0);
    m_first->decipherBlock(middle, 0, out, outOff);
}

TripleDES::TripleDES(long long k1, long long k2) : TripleDES(k1, k2, k1) {}

// The key base is built first; EDECipher's constructor already calls blockSize() on m_des1.
TripleDES::TripleDES(long long k1, long long k2, long long k3)
    : TripleDESKeys(k1, k2, k3), EDECipher(&m_des1, &m_des2, &m_des3)
{
}
