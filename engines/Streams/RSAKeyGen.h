#pragma once
// Makes RSA key pairs with the public exponent 17 from primes drawn from the secure random
// source. It keeps the numbers of the last key made.

#include "Streams/RSASecretKey.h"

class RSAKeyGen {
public:
    RSAKeyGen() = default;
    virtual ~RSAKeyGen() = default;
    RSAKeyGen(RSAKeyGen const&) = delete;
    RSAKeyGen& operator=(RSAKeyGen const&) = delete;

    // A new key pair whose modulus has about bits bits (for 512: 497 to 512).
    RSASecretKey createKey(int bits);
    // A new probable prime, the smallest not below a random number of exactly (bits + 7) / 8
    // significant bytes; free it with RSAPublicKey::release. bits < 1 raises
    // IllegalArgumentException.
    BigNum* randomPrime(int bits);

private:
    // Draws primes into prime until gcd(prime - 1, e) is 1 and prime differs from other.
    void drawPrime(BigNum* prime, int bits, BigNum const* other);

    ScopedBigNum m_n;
    ScopedBigNum m_e;
    ScopedBigNum m_d;
    ScopedBigNum m_p;
    ScopedBigNum m_q;
    ScopedBigNum m_dModP1;
    ScopedBigNum m_dModQ1;
    ScopedBigNum m_u;
};
