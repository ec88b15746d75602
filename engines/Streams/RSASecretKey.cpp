#include "Streams/RSASecretKey.h"

namespace {
// result = m^x mod prime, with x reduced modulo prime - 1. A positive x that reduces to 0 is
// taken as prime - 1, not 0: m^x is 0, not 1, when prime divides m (only a toy key meets it).
void residuePower(BigNum* result, BigNum const* x, BigNum const* m, BigNum const* prime)
{
    ScopedBigNum one;
    ScopedBigNum order;
    ScopedBigNum exponent;
    ScopedBigNum base;
    bnSetQ(one.get(), 1);
    bnCopy(order.get(), prime);
    bnSub(order.get(), one.get());
    bnMod(exponent.get(), x, order.get());
    if (bnCmpQ(exponent.get(), 0) == 0 && bnCmpQ(x, 0) != 0)
        bnCopy(exponent.get(), order.get());
    bnMod(base.get(), m, prime);
    bnExpModSec(result, base.get(), exponent.get(), prime);
}
}

RSASecretKey::RSASecretKey(BigNum const* n, BigNum const* e, BigNum const* d, BigNum const* p, BigNum const* q,
                           BigNum const* u)
    : RSAPublicKey(n, e)
{
    bnCopy(m_d.get(), d);
    bnCopy(m_p.get(), p);
    bnCopy(m_q.get(), q);
    bnCopy(m_u.get(), u);
}

RSASecretKey::RSASecretKey(RSASecretKey const& other)
    : RSASecretKey(other.n(), other.e(), other.d(), other.p(), other.q(), other.u())
{
}

BigNum* RSASecretKey::cryptFast(BigNum const* x, BigNum const* m) const
{
    ScopedBigNum m1;
    ScopedBigNum m2;
    ScopedBigNum h;
    residuePower(m1.get(), x, m, p());
    residuePower(m2.get(), x, m, q());

    // h = u (m1 - m2) mod p, the difference taken in 0 to p - 1.
    bnMod(h.get(), m2.get(), p());
    if (bnCmp(m1.get(), h.get()) < 0)
        bnAdd(m1.get(), p());
    bnSub(m1.get(), h.get());
    bnMul(h.get(), m1.get(), u());
    bnMod(h.get(), h.get(), p());

    BigNum* result = newNumber();
    bnMul(result, q(), h.get());
    bnAdd(result, m2.get());
    return result;
}
