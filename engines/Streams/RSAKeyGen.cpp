/*
 * Builds an RSA key from two random probable primes. createKey() has drawPrime() fill m_p and m_q,
 * which repeats randomPrime() until a candidate suits the exponent, and derives the other numbers
 * from them. The members are overwritten by each call, while the returned key holds its own
 * copies.
 */
#include "Streams/RSAKeyGen.h"

#include "Streams/Exception.h"
#include "Streams/SecureRandom.h"

#include <vector>

namespace {
constexpr unsigned kPublicExponent = 17;
}

BigNum* RSAKeyGen::randomPrime(int bits)
{
    if (bits < 1)
        throw IllegalArgumentException("The prime must have at least one bit.");
    int const len = (bits + 7) / 8;
    std::vector<unsigned char> bytes(len);
    SecureRandom::fill(bytes.data(), len);
    if (bytes[0] == 0)
        bytes[0] = 1;
    BigNum* prime = RSAPublicKey::newNumber();
    bnInsertBigBytes(prime, bytes.data(), 0, unsigned(len));
    primeGen(prime);
    return prime;
}

void RSAKeyGen::drawPrime(BigNum* prime, int bits, BigNum const* other)
{
    ScopedBigNum one;
    ScopedBigNum less;
    ScopedBigNum gcd;
    bnSetQ(one.get(), 1);
    for (;;) {
        BigNum* drawn = randomPrime(bits);
        // The swap moves the new value into prime, and the release then frees the old one.
        bnSwap(prime, drawn);
        RSAPublicKey::release(drawn);
        bnCopy(less.get(), prime);
        bnSub(less.get(), one.get());
        // A common factor with e would leave e without an inverse modulo phi: 103 is rejected
        // because 102 = 6 * 17.
        bnGcd(gcd.get(), less.get(), m_e.get());
        if (bnCmpQ(gcd.get(), 1) == 0 && (other == nullptr || bnCmp(prime, other) != 0))
            return;
    }
}

RSASecretKey RSAKeyGen::createKey(int bits)
{
    int const pbits = (bits + 1) / 2;
    int const qbits = bits - pbits;
    bnSetQ(m_e.get(), kPublicExponent);
    drawPrime(m_p.get(), pbits, nullptr);
    drawPrime(m_q.get(), qbits, m_p.get());
    // Must precede the steps below, since m_u is the inverse of the smaller prime modulo the
    // larger.
    if (bnCmp(m_p.get(), m_q.get()) < 0)
        bnSwap(m_p.get(), m_q.get());

    ScopedBigNum one;
    ScopedBigNum p1;
    ScopedBigNum q1;
    ScopedBigNum phi;
    bnSetQ(one.get(), 1);
    bnCopy(p1.get(), m_p.get());
    bnSub(p1.get(), one.get());
    bnCopy(q1.get(), m_q.get());
    bnSub(q1.get(), one.get());
    bnMul(phi.get(), p1.get(), q1.get());

    bnMul(m_n.get(), m_p.get(), m_q.get());
    bnInv(m_d.get(), m_e.get(), phi.get());
    bnMod(m_dModP1.get(), m_d.get(), p1.get());
    bnMod(m_dModQ1.get(), m_d.get(), q1.get());
    bnInv(m_u.get(), m_q.get(), m_p.get());
    return RSASecretKey(m_n.get(), m_e.get(), m_d.get(), m_p.get(), m_q.get(), m_u.get());
}
