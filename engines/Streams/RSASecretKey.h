#pragma once
// An RSA key pair: the public half plus d, the primes p > q and u = q^-1 mod p, with the
// private operation through the Chinese remainder theorem.

#include "Streams/RSAPublicKey.h"

class RSASecretKey : public RSAPublicKey {
public:
    // Copies all six numbers; p and q must be distinct odd primes, u the inverse of q mod p.
    RSASecretKey(BigNum const* n, BigNum const* e, BigNum const* d, BigNum const* p, BigNum const* q,
                 BigNum const* u);
    RSASecretKey(RSASecretKey const& other);

    BigNum const* d() const { return m_d.get(); }
    BigNum const* p() const { return m_p.get(); }
    BigNum const* q() const { return m_q.get(); }
    BigNum const* u() const { return m_u.get(); }

    // New numbers m^d mod n and m^e mod n, to be freed with release(); m may be of any size.
    BigNum* decrypt(BigNum const* m) const { return cryptFast(d(), m); }
    BigNum* encrypt(BigNum const* m) const { return cryptFast(e(), m); }
    // m^x mod n from the residues modulo p and q; the exponentiations take a time that does
    // not depend on the bits of x.
    BigNum* cryptFast(BigNum const* x, BigNum const* m) const;

    int insane() const { return 0; }
    int test() const { return 0; }

private:
    ScopedBigNum m_d;
    ScopedBigNum m_p;
    ScopedBigNum m_q;
    ScopedBigNum m_u;
};
