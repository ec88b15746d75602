/*
 * Computes RSA and DES-CBC results with OpenSSL for tests to compare against. Numbers enter and
 * leave as big-endian byte vectors and are BIGNUMs only inside a call. The DES chain keeps one
 * cipher context for its whole life, so each result depends on the blocks passed before it. Checks
 * use EXPECT, which records a test failure and lets the function run on.
 */
#include "tests/cs/support/KeyExchangeOracle.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn toBn(Bytes const& bytes)
{
    return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

Bytes fromBn(BIGNUM const* value)
{
    // BN_num_bytes is 0 for the value zero, so zero comes out as an empty vector, not as one zero
    // byte.
    Bytes out(static_cast<std::size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, out.data());
    return out;
}

// A library context holding the legacy provider (single DES) and the default one, so the
// oracle does not change the process's default context that TLS code uses.
OSSL_LIB_CTX* oracleContext()
{
    // The static is initialised once, even when several threads arrive together, and the context
    // with its providers stays loaded until the process ends.
    static OSSL_LIB_CTX* const context = [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        OSSL_PROVIDER_load(made, "legacy");
        // Loading a provider by hand turns off OpenSSL's automatic loading of the default one in
        // that context, so it has to be named here too.
        OSSL_PROVIDER_load(made, "default");
        return made;
    }();
    return context;
}

} // namespace

Bytes opensslModExp(Bytes const& base, Bytes const& exponent, Bytes const& modulus)
{
    Bn b = toBn(base);
    Bn e = toBn(exponent);
    Bn m = toBn(modulus);
    Bn r(BN_new());
    BN_CTX* ctx = BN_CTX_new();
    EXPECT_EQ(1, BN_mod_exp(r.get(), b.get(), e.get(), m.get(), ctx));
    BN_CTX_free(ctx);
    return fromBn(r.get());
}

OpenSSLRsaKey opensslRsaKey(int bits)
{
    OpenSSLRsaKey key;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    EXPECT_EQ(1, EVP_PKEY_keygen_init(ctx));
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits));
    EXPECT_EQ(1, EVP_PKEY_generate(ctx, &pkey));
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    BIGNUM* d = nullptr;
    // Each call allocates a BIGNUM because the pointer passed in is null, so this function owns
    // all three and frees them below.
    EXPECT_EQ(1, EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n));
    EXPECT_EQ(1, EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e));
    EXPECT_EQ(1, EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d));
    key.n = fromBn(n);
    key.e = fromBn(e);
    key.d = fromBn(d);
    BN_free(n);
    BN_free(e);
    // The private exponent is wiped before its memory is released; n and e are public and need
    // only BN_free.
    BN_clear_free(d);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

struct OpenSSLDesChain::State {
    EVP_CIPHER* cipher = nullptr;
    EVP_CIPHER_CTX* ctx = nullptr;
};

OpenSSLDesChain::OpenSSLDesChain(std::uint64_t key, std::uint64_t vector, bool encrypt)
    : m_state(std::make_unique<State>())
{
    m_state->cipher = EVP_CIPHER_fetch(oracleContext(), "DES-CBC", nullptr);
    m_state->ctx = EVP_CIPHER_CTX_new();
    EXPECT_NE(m_state->cipher, nullptr) << "OpenSSL's legacy provider has no DES-CBC";
    // DES takes the key's most significant byte first: 0x0123456789ABCDEF is passed as 01 23 45 67
    // 89 AB CD EF.
    const Bytes keyBytes = bigEndian64(key);
    const Bytes vectorBytes = bigEndian64(vector);
    EXPECT_EQ(1, EVP_CipherInit_ex2(m_state->ctx, m_state->cipher, keyBytes.data(), vectorBytes.data(),
                                    encrypt ? 1 : 0, nullptr));
    // With padding on, decryption would hold back the last block until a final call, and no such
    // call is made here. Off, each update returns all the blocks it was given.
    EVP_CIPHER_CTX_set_padding(m_state->ctx, 0);
}

// Defined here because unique_ptr can delete a State only where its definition is visible.
OpenSSLDesChain::~OpenSSLDesChain()
{
    EVP_CIPHER_CTX_free(m_state->ctx);
    EVP_CIPHER_free(m_state->cipher);
}

Bytes OpenSSLDesChain::update(Bytes const& blocks)
{
    // EVP_CipherUpdate may need room for a block more than its input. The length it reports then
    // trims the vector: 16 bytes in use a 24-byte buffer and leave 16.
    Bytes out(blocks.size() + 8);
    int length = 0;
    EXPECT_EQ(1, EVP_CipherUpdate(m_state->ctx, out.data(), &length, blocks.data(), static_cast<int>(blocks.size())));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Passes one 8-byte block, so it moves the chain on just as update does, and the two can be mixed.
std::uint64_t OpenSSLDesChain::updateValue(std::uint64_t value)
{
    return fromBigEndian64(update(bigEndian64(value)));
}

Bytes lengthPrefixed(Bytes const& number)
{
    Bytes out(2 + number.size());
    // A 300-byte number gets the prefix 01 2C; the two bytes can express lengths up to 65535.
    out[0] = static_cast<unsigned char>(number.size() >> 8);
    out[1] = static_cast<unsigned char>(number.size());
    std::copy(number.begin(), number.end(), out.begin() + 2);
    return out;
}

Bytes bigEndian64(std::uint64_t value)
{
    Bytes out(8);
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value);
        value >>= 8;
    }
    return out;
}

std::uint64_t fromBigEndian64(Bytes const& bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    // Stops at the end of the input, so fewer than 8 bytes are read as a shorter number: 01 02
    // gives 0x0102, and an offset at the end gives 0.
    for (std::size_t i = 0; i < 8 && offset + i < bytes.size(); ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}
