/*
 * Chains blocks by XORing each plain block with the cipher block before it, before enciphering and
 * again after deciphering. Chain state persists between calls, so blocks must be deciphered in the
 * order they were enciphered, from the same starting block.
 */
#include "Streams/CBCCipher.h"

#include <cstring>

CBCCipher::CBCCipher(Cipher const* inner, unsigned char const* iv)
    : m_cipher(inner),
      m_encipherChain(iv, iv + inner->blockSize()),
      m_decipherChain(iv, iv + inner->blockSize()),
      m_blockSize(inner->blockSize())
{
}

CBCCipher::CBCCipher(Cipher const* inner)
    : m_cipher(inner),
      m_encipherChain(inner->blockSize(), 0),
      m_decipherChain(inner->blockSize(), 0),
      m_blockSize(inner->blockSize())
{
}

void CBCCipher::encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const
{
    unsigned char* chain = m_encipherChain.data();
    for (int i = 0; i < m_blockSize; ++i)
        chain[i] ^= in[inOff + i];
    m_cipher->encipherBlock(chain, 0, out, outOff);
    std::memcpy(chain, out + outOff, m_blockSize);
}

void CBCCipher::decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const
{
    unsigned char* chain = m_decipherChain.data();
    m_cipher->decipherBlock(in, inOff, out, outOff);
    for (int i = 0; i < m_blockSize; ++i)
        out[outOff + i] ^= chain[i];
    // Needs the cipher block still intact in the input; deciphering in place would have
    // overwritten it.
    std::memcpy(chain, in + inOff, m_blockSize);
}
