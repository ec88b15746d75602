/*
 * Holds copies of a modulus and an exponent and applies them by modular exponentiation. Results
 * are heap numbers that pass to the caller, made by newNumber() and freed by release().
 */
#include "Streams/RSAPublicKey.h"

#include "Streams/Exception.h"

RSAPublicKey::RSAPublicKey(BigNum const* n, BigNum const* e)
{
    bnCopy(m_n.get(), n);
    bnCopy(m_e.get(), e);
}

RSAPublicKey::RSAPublicKey(RSAPublicKey const& other) : RSAPublicKey(other.n(), other.e()) {}

void RSAPublicKey::copy(RSAPublicKey const& other)
{
    bnCopy(m_n.get(), other.n());
    bnCopy(m_e.get(), other.e());
}

bool RSAPublicKey::equals(RSAPublicKey const& other) const
{
    return bnCmp(n(), other.n()) == 0 && bnCmp(e(), other.e()) == 0;
}

int RSAPublicKey::bitLength() const
{
    return int(bnBits(n()));
}

BigNum* RSAPublicKey::encrypt(BigNum const* m) const
{
    // Reduction modulo 0 is undefined, so this is checked before a result is allocated.
    if (bnCmpQ(n(), 0) == 0)
        throw IllegalArgumentException("RSA modulus is zero");
    BigNum* result = newNumber();
    bnExpMod(result, m, e(), n());
    return result;
}

void RSAPublicKey::release(BigNum* number)
{
    if (number == nullptr)
        return;
    // bnEnd() must come first: delete alone frees only the structure, not the digits it refers to.
    bnEnd(number);
    delete number;
}

BigNum* RSAPublicKey::newNumber()
{
    auto* number = new BigNum;
    bnBegin(number);
    return number;
}
