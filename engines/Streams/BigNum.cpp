/*
 * Wraps GMP's mpz calls behind BigNum pointers, with a status as the result where one is returned.
 * Values are kept non-negative: a subtraction that would go below zero stores the magnitude and
 * reports the sign in its result. A number must pass through bnBegin before any other call and
 * through bnEnd afterwards; the byte conversions let ScopedBigNum do this for their temporaries.
 */
#include "Streams/BigNum.h"

#include <cstring>

namespace {
// GMP's comparisons promise only the sign of their result, not its size, so it is reduced here to
// exactly -1, 0 or 1.
int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
}

void bnBegin(BigNum* a)
{
    mpz_init(a->value);
}

void bnEnd(BigNum* a)
{
    mpz_clear(a->value);
}

int bnCopy(BigNum* dest, BigNum const* src)
{
    mpz_set(dest->value, src->value);
    return 0;
}

void bnSwap(BigNum* a, BigNum* b)
{
    mpz_swap(a->value, b->value);
}

int bnSetQ(BigNum* dest, unsigned value)
{
    mpz_set_ui(dest->value, value);
    return 0;
}

int bnAdd(BigNum* dest, BigNum const* src)
{
    mpz_add(dest->value, dest->value, src->value);
    return 0;
}

int bnSub(BigNum* dest, BigNum const* src)
{
    mpz_sub(dest->value, dest->value, src->value);
    // 3 - 5 gives -2 here, so dest becomes 2 and the result is 1.
    if (mpz_sgn(dest->value) >= 0)
        return 0;
    mpz_neg(dest->value, dest->value);
    return 1;
}

int bnMul(BigNum* dest, BigNum const* a, BigNum const* b)
{
    mpz_mul(dest->value, a->value, b->value);
    return 0;
}

int bnMod(BigNum* dest, BigNum const* src, BigNum const* m)
{
    mpz_mod(dest->value, src->value, m->value);
    return 0;
}

int bnExpMod(BigNum* dest, BigNum const* base, BigNum const* exp, BigNum const* m)
{
    mpz_powm(dest->value, base->value, exp->value, m->value);
    return 0;
}

int bnExpModSec(BigNum* dest, BigNum const* base, BigNum const* exp, BigNum const* m)
{
    // The constant-time form needs a positive exponent and an odd modulus; x^0 is 1 (0 modulo
    // 1), and only a toy key has the even prime 2.
    if (mpz_sgn(exp->value) == 0) {
        mpz_set_ui(dest->value, mpz_cmp_ui(m->value, 1) == 0 ? 0 : 1);
        return 0;
    }
    if (mpz_even_p(m->value)) {
        mpz_powm(dest->value, base->value, exp->value, m->value);
        return 0;
    }
    mpz_powm_sec(dest->value, base->value, exp->value, m->value);
    return 0;
}

int bnInv(BigNum* dest, BigNum const* src, BigNum const* m)
{
    return mpz_invert(dest->value, src->value, m->value) != 0 ? 0 : 1;
}

int bnGcd(BigNum* dest, BigNum const* a, BigNum const* b)
{
    mpz_gcd(dest->value, a->value, b->value);
    return 0;
}

int bnCmp(BigNum const* a, BigNum const* b)
{
    return sign(mpz_cmp(a->value, b->value));
}

int bnCmpQ(BigNum const* a, unsigned value)
{
    return sign(mpz_cmp_ui(a->value, value));
}

unsigned bnBits(BigNum const* a)
{
    // mpz_sizeinbase returns 1 for zero, hence the separate case.
    return mpz_sgn(a->value) == 0 ? 0 : unsigned(mpz_sizeinbase(a->value, 2));
}

int bnInsertBigBytes(BigNum* a, unsigned char const* src, unsigned lsbyte, unsigned len)
{
    ScopedBigNum inserted;
    ScopedBigNum high;
    ScopedBigNum low;
    mpz_import(inserted.get()->value, len, 1, 1, 1, 0, src);
    mpz_mul_2exp(inserted.get()->value, inserted.get()->value, 8ul * lsbyte);
    // The bytes above and below the replaced range are cut out of a before a is overwritten. With
    // a = 0x11223344, src = AA BB, lsbyte 1 and len 2, high is 0x11000000, inserted 0xAABB00 and
    // low 0x44. Their bits do not overlap, so the additions cannot carry and give 0x11AABB44.
    mpz_tdiv_q_2exp(high.get()->value, a->value, 8ul * (lsbyte + len));
    mpz_mul_2exp(high.get()->value, high.get()->value, 8ul * (lsbyte + len));
    mpz_tdiv_r_2exp(low.get()->value, a->value, 8ul * lsbyte);
    mpz_add(a->value, high.get()->value, inserted.get()->value);
    mpz_add(a->value, a->value, low.get()->value);
    return 0;
}

void bnExtractBigBytes(BigNum const* a, unsigned char* dest, unsigned lsbyte, unsigned len)
{
    ScopedBigNum scoped;
    mpz_ptr part = scoped.get()->value;
    mpz_tdiv_q_2exp(part, a->value, 8ul * lsbyte);
    mpz_tdiv_r_2exp(part, part, 8ul * len);
    // mpz_export writes no leading zero bytes, so the value is placed at the right-hand end of a
    // cleared field: 0x1234 with len 4 has 13 bits, size 2, and lands at dest + 2 as 00 00 12 34.
    // A zero part is left to the memset.
    std::memset(dest, 0, len);
    if (mpz_sgn(part) != 0) {
        size_t const size = (mpz_sizeinbase(part, 2) + 7) / 8;
        mpz_export(dest + (len - size), nullptr, 1, 1, 1, 0, part);
    }
}

// A number that already passes the test is kept, so 7 stays 7 while 8 becomes 11.
int primeGen(BigNum* a)
{
    // mpz_nextprime gives the smallest probable prime above its argument.
    if (mpz_probab_prime_p(a->value, 25) == 0)
        mpz_nextprime(a->value, a->value);
    return 0;
}
