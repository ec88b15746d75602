#pragma once
// Cipher-block chaining over any block cipher. The enciphering and the deciphering chain are
// separate, so one object serves both directions of a connection, each from its own thread.

#include "Streams/Cipher.h"

#include <vector>

class CBCCipher : public Cipher {
public:
    // inner is not owned and must outlive this object. Both chains start from iv (one block).
    CBCCipher(Cipher const* inner, unsigned char const* iv);
    // Both chains start from a block of zero bytes.
    explicit CBCCipher(Cipher const* inner);
    CBCCipher(CBCCipher const&) = delete;
    CBCCipher& operator=(CBCCipher const&) = delete;

    int blockSize() const override { return m_blockSize; }
    // Each call advances the chain of its direction by one block.
    void encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const override;
    void decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const override;

private:
    Cipher const* m_cipher;
    mutable std::vector<unsigned char> m_encipherChain;
    mutable std::vector<unsigned char> m_decipherChain;
    int m_blockSize;
};
