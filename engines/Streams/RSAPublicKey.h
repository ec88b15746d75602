#pragma once
// The public half of an RSA key: raw exponentiation m^e mod n, without padding or formatting.

#include "Streams/BigNum.h"

class RSAPublicKey {
public:
    // Copies n and e.
    RSAPublicKey(BigNum const* n, BigNum const* e);
    RSAPublicKey(RSAPublicKey const& other);
    RSAPublicKey& operator=(RSAPublicKey const&) = delete;
    virtual ~RSAPublicKey() = default;

    void copy(RSAPublicKey const& other);

    BigNum const* n() const { return m_n.get(); }
    BigNum const* e() const { return m_e.get(); }
    bool equals(RSAPublicKey const& other) const;
    int bitLength() const;

    // A new number m^e mod n, to be freed with release(). A modulus of 0 (which a peer may
    // send) raises IllegalArgumentException.
    BigNum* encrypt(BigNum const* m) const;
    // A new number set up as 0, and its release; release() frees the numbers returned by
    // encrypt, decrypt and RSAKeyGen::randomPrime, and ignores null.
    static BigNum* newNumber();
    static void release(BigNum* number);

private:
    ScopedBigNum m_n;
    ScopedBigNum m_e;
};
