/*
 * Encrypts or decrypts through OpenSSL's EVP interface to give tests a reference result, and
 * converts between byte vectors, 64-bit values and hex text. opensslCrypt hands its work to run,
 * which makes sure the providers are loaded before it fetches the cipher by name. Problems are
 * reported as GoogleTest failures of the calling test, not as exceptions or return codes.
 */
#include "tests/Streams/support/OpenSSLCipher.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <string>

namespace {

// The legacy provider holds single DES; the default one the rest. Loaded once per process,
// unloaded at its exit.
class Providers {
public:
    // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so
    // both are named here.
    Providers() : m_legacy(OSSL_PROVIDER_load(nullptr, "legacy")), m_default(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~Providers()
    {
        if (m_legacy != nullptr)
            OSSL_PROVIDER_unload(m_legacy);
        if (m_default != nullptr)
            OSSL_PROVIDER_unload(m_default);
    }
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;
    bool loaded() const { return m_legacy != nullptr && m_default != nullptr; }

private:
    OSSL_PROVIDER* m_legacy;
    OSSL_PROVIDER* m_default;
};

void loadProviders()
{
    static const Providers providers;
    ASSERT_TRUE(providers.loaded()) << "OpenSSL's legacy provider could not be loaded";
}

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// GoogleTest's ASSERT macros return without a value, so they need a void function; the result
// therefore travels through out.
void run(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt, Bytes& out)
{
    loadProviders();
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    ASSERT_TRUE(cipher) << "OpenSSL has no cipher " << name;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(ctx);
    // The init call takes the key as a bare pointer and reads as many bytes as the cipher needs,
    // so a short key must be stopped here. DES-ECB needs 8 bytes, DES-EDE3-CBC 24.
    ASSERT_EQ(EVP_CIPHER_get_key_length(cipher.get()), static_cast<int>(key.size())) << name;
    ASSERT_EQ(1, EVP_CipherInit_ex2(ctx.get(), cipher.get(), key.data(), iv.empty() ? nullptr : iv.data(),
                                    encrypt ? 1 : 0, nullptr));
    // Without padding, 16 bytes of DES input give 16 bytes of output instead of 24, and the final
    // call fails if the data is not whole blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The buffer starts larger than the data and is trimmed at the end to the bytes actually
    // produced.
    out.assign(data.size() + 16, 0);
    int len = 0;
    int tail = 0;
    ASSERT_EQ(1, EVP_CipherUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())));
    ASSERT_EQ(1, EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail));
    out.resize(static_cast<std::size_t>(len + tail));
}

}

Bytes opensslCrypt(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt)
{
    Bytes out;
    run(name, key, iv, data, encrypt, out);
    return out;
}

Bytes bigEndian(std::uint64_t value)
{
    // The braces select the initializer_list overload; without them this function would call
    // itself forever.
    return bigEndian({value});
}

Bytes bigEndian(std::initializer_list<std::uint64_t> values)
{
    Bytes out;
    for (std::uint64_t v : values) {
        // The top byte goes first: 0x0102 becomes six zero bytes, then 01 and 02.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(v >> shift));
    }
    return out;
}

std::uint64_t fromBigEndian(const Bytes& bytes, std::size_t offset)
{
    std::uint64_t v = 0;
    // at() throws if fewer than 8 bytes follow offset.
    for (std::size_t i = 0; i < 8; ++i)
        v = (v << 8) | bytes.at(offset + i);
    return v;
}

Bytes hexBytes(const char* hex)
{
    Bytes out;
    std::string digits;
    // Blanks are dropped before pairing, so they may stand anywhere, even inside a byte.
    for (const char* p = hex; *p != '\0'; ++p) {
        if (*p != ' ')
            digits += *p;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}
