#pragma once
// Non-negative integers of any size for the RSA code: BigNum and the bn... operations over GMP.
// Results that can fail for lack of memory return 0 (GMP itself stops the process then).

#include <gmp.h>

struct BigNum {
    mpz_t value;
};

// a is set up as 0 / a's storage is released.
void bnBegin(BigNum* a);
void bnEnd(BigNum* a);

int bnCopy(BigNum* dest, BigNum const* src);
void bnSwap(BigNum* a, BigNum* b);
int bnSetQ(BigNum* dest, unsigned value);

// dest += src.
int bnAdd(BigNum* dest, BigNum const* src);
// dest -= src; when src is the larger, dest becomes src - dest and the result is 1.
int bnSub(BigNum* dest, BigNum const* src);
int bnMul(BigNum* dest, BigNum const* a, BigNum const* b);
// dest = src mod m, m > 0.
int bnMod(BigNum* dest, BigNum const* src, BigNum const* m);
// dest = base^exp mod m, m > 0.
int bnExpMod(BigNum* dest, BigNum const* base, BigNum const* exp, BigNum const* m);
// The same for a secret exponent, in time that does not depend on its bits (for an odd m).
int bnExpModSec(BigNum* dest, BigNum const* base, BigNum const* exp, BigNum const* m);
// dest = src^-1 mod m; 1 (dest unchanged) when there is no inverse.
int bnInv(BigNum* dest, BigNum const* src, BigNum const* m);
int bnGcd(BigNum* dest, BigNum const* a, BigNum const* b);

// -1, 0 or 1 as a is below, equal to or above b (or the small value).
int bnCmp(BigNum const* a, BigNum const* b);
int bnCmpQ(BigNum const* a, unsigned value);
unsigned bnBits(BigNum const* a);

// Bytes are numbered from the least significant end. Insert sets bytes lsbyte to lsbyte+len-1
// of a from the big-endian src and keeps a's other bytes; extract writes those bytes of a to
// dest, most significant first, with zeros where a has no such byte.
int bnInsertBigBytes(BigNum* a, unsigned char const* src, unsigned lsbyte, unsigned len);
void bnExtractBigBytes(BigNum const* a, unsigned char* dest, unsigned lsbyte, unsigned len);

// a becomes the smallest probable prime not below a.
int primeGen(BigNum* a);

// A BigNum set up for the owner's lifetime.
class ScopedBigNum {
public:
    ScopedBigNum() { bnBegin(&m_value); }
    ~ScopedBigNum() { bnEnd(&m_value); }
    ScopedBigNum(ScopedBigNum const&) = delete;
    ScopedBigNum& operator=(ScopedBigNum const&) = delete;

    BigNum* get() { return &m_value; }
    BigNum const* get() const { return &m_value; }

private:
    BigNum m_value;
};
