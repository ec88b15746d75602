#pragma once
// Encrypt-decrypt-encrypt over three block ciphers, and triple DES built on it.

#include "Streams/Cipher.h"
#include "Streams/DES.h"

#include <vector>

class EDECipher : public Cipher {
public:
    // The three ciphers are not owned and must outlive this object.
    EDECipher(Cipher const* first, Cipher const* second, Cipher const* third);

    int blockSize() const override { return m_first->blockSize(); }
    void encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const override;
    void decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const override;

private:
    Cipher const* m_first;
    Cipher const* m_second;
    Cipher const* m_third;
    // The block between the steps, one per direction since each direction has its own thread.
    mutable std::vector<unsigned char> m_encipherMiddle;
    mutable std::vector<unsigned char> m_decipherMiddle;
};

// The three DES ciphers of a TripleDES, a base of it so that they exist before EDECipher
// takes their addresses.
struct TripleDESKeys {
    TripleDESKeys(long long k1, long long k2, long long k3) : m_des1(k1), m_des2(k2), m_des3(k3) {}
    DES m_des1;
    DES m_des2;
    DES m_des3;
};

class TripleDES : private TripleDESKeys, public EDECipher {
public:
    // Two-key form: DES(k1), DES(k2), DES(k1).
    TripleDES(long long k1, long long k2);
    TripleDES(long long k1, long long k2, long long k3);
    TripleDES(TripleDES const&) = delete;
    TripleDES& operator=(TripleDES const&) = delete;
};
