#pragma once
// The Data Encryption Standard block cipher (FIPS 46-3) on 8-byte big-endian blocks.

#include "Streams/Cipher.h"
#include "Streams/DEA.h"

class DES : public Cipher {
public:
    // key: the 8 key bytes as a big-endian value; the parity bits are ignored.
    explicit DES(long long key);

    int blockSize() const override { return 8; }
    void encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const override;
    void decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const override;

    long long encrypt(long long block) const { return DEA::crypt(block, m_keys, false); }
    long long decrypt(long long block) const { return DEA::crypt(block, m_keys, true); }

    // The key with the low bit of each byte set or cleared so that every byte has odd parity.
    static long long paritySet(long long key);
    static bool isParity(long long key);

private:
    DEA::RoundKeys m_keys;
};
