/*
 * Checks RSA key generation, the public and secret key operations and the big number functions
 * under them. Generated keys and their results are written as hex lines and handed to a Python
 * script, while small keys are compared with GMP's own exponentiation for every possible message.
 * The remaining tests pin down edge cases with small worked numbers. Numbers returned by the key
 * operations are put in an owner at once, so that a failed assertion does not leak them.
 */
#include "Streams/BigNum.h"
#include "Streams/Exception.h"
#include "Streams/RSAKeyGen.h"
#include "Streams/RSAPublicKey.h"
#include "Streams/RSASecretKey.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string hex(const BigNum* a)
{
    // Given a null buffer, GMP allocates the string itself, by default with malloc, so it is
    // released with free.
    std::unique_ptr<char, decltype(&std::free)> text(mpz_get_str(nullptr, 16, a->value), &std::free);
    return text.get();
}

void setHex(BigNum* a, const char* text)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(mpz_set_str(a->value, text, 16), 0) << text;
}

// Owns a number returned by the key operations.
using Result = std::unique_ptr<BigNum, decltype(&RSAPublicKey::release)>;
Result owned(BigNum* b)
{
    return Result(b, &RSAPublicKey::release);
}

// A random number below limit, from the low bytes of a random byte string.
void randomBelow(std::mt19937_64& rng, BigNum* out, const BigNum* limit)
{
    // Eight bytes more than the limit needs, for example 72 for a 512-bit limit, so that the
    // reduction barely favours small results. The limit must not be zero, as it is used as a
    // modulus.
    std::vector<unsigned char> bytes((bnBits(limit) + 7) / 8 + 8);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    ScopedBigNum raw;
    bnInsertBigBytes(raw.get(), bytes.data(), 0, static_cast<unsigned>(bytes.size()));
    bnMod(out, raw.get(), limit);
}

// Returns whatever the script prints. Trouble shows up as a different text, or an empty one if the
// script cannot be started, so the caller's comparison with "ok" fails without separate error
// handling.
std::string runOracle(const std::string& input)
{
    char path[] = "/tmp/rsa_oracle_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "cannot create a temporary file";
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which writes the data out
    // before the script opens the file.
    std::ofstream(path) << input;
    const std::string command = "python3 '" + sourceTreePath("tests/Streams/oracles/rsa_oracle.py") + "' " + path;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        // A line longer than 255 characters arrives in pieces, which are simply joined.
        while (std::fgets(buf, sizeof buf, pipe) != nullptr)
            output += buf;
        pclose(pipe);
    }
    std::remove(path);
    return output;
}

// Keys made by createKey, and our public and CRT results on messages below q, between q and
// n, and at the edges, all checked by an independent implementation; decrypt(encrypt(m)) = m
// is checked here.
TEST(RSAKeyGen, KeysAndResultsPassAnIndependentCheck)
{
    // The fixed seed repeats the same raw bytes in each run; gen is not fed from it.
    std::mt19937_64 rng(17);
    RSAKeyGen gen;
    std::string oracleInput;
    // Repeating 512 bits varies the primes at one size. The small sizes and those that are not
    // whole bytes, such as 17 and 100, test the rounding of lengths.
    const int sizes[] = {512, 512, 512, 512, 512, 512, 512, 512, 16, 17, 64, 100, 1024};
    for (int bits : sizes) {
        const RSASecretKey key = gen.createKey(bits);
        oracleInput += "key " + std::to_string(bits) + " " + hex(key.n()) + " " + hex(key.e()) + " " +
                       hex(key.d()) + " " + hex(key.p()) + " " + hex(key.q()) + " " + hex(key.u()) + "\n";
        ScopedBigNum m;
        ScopedBigNum span;
        std::vector<std::string> messages = {"0", "1", "2"};
        for (int i = 0; i < 4; ++i) {
            randomBelow(rng, m.get(), key.q());
            messages.push_back(hex(m.get()));
            // span becomes n - q, so a random number below it plus q lies between q and n - 1.
            bnCopy(span.get(), key.n());
            bnSub(span.get(), key.q());
            randomBelow(rng, m.get(), span.get());
            bnAdd(m.get(), key.q());
            messages.push_back(hex(m.get()));
        }
        // The primes themselves share a factor with n, so one half of the CRT computation works on
        // zero.
        messages.push_back(hex(key.q()));
        messages.push_back(hex(key.p()));
        // n - p - q equals (p-1)(q-1) - 1; with p = 23 and q = 19 that is 437 - 42 = 395 = 22 * 18
        // - 1.
        bnCopy(m.get(), key.n());
        bnSub(m.get(), key.p());
        bnSub(m.get(), key.q());
        messages.push_back(hex(m.get()));
        for (const std::string& text : messages) {
            setHex(m.get(), text.c_str());
            const RSAPublicKey& pub = key;
            // The qualified name forces the public key's own version even through virtual
            // dispatch, so it can be compared with the one the secret key uses.
            Result enc = owned(pub.RSAPublicKey::encrypt(m.get()));
            Result secretEnc = owned(key.encrypt(m.get()));
            // Applies the secret operation to the message itself, not to a ciphertext; the script
            // checks this value.
            Result dec = owned(key.decrypt(m.get()));
            Result roundTrip = owned(key.decrypt(enc.get()));
            EXPECT_EQ(bnCmp(enc.get(), secretEnc.get()), 0) << text;
            EXPECT_EQ(bnCmp(roundTrip.get(), m.get()), 0) << bits << " bits, m " << text;
            oracleInput += "msg " + text + " " + hex(enc.get()) + " " + hex(dec.get()) + "\n";
        }
    }
    EXPECT_EQ(runOracle(oracleInput), "ok\n");
}

// The CRT result against plain exponentiation for every message of small keys, the smallest
// with the prime 2 (where every exponent reduces to 0 modulo p - 1).
TEST(RSASecretKey, CrtEqualsPlainExponentiationForEveryMessage)
{
    // In the first entry n = 22 and (p-1)(q-1) = 10: 17 * 3 = 51 leaves 1 modulo 10, and 2 * 6 =
    // 12 leaves 1 modulo 11.
    struct Toy {
        unsigned p, q, d, u;
    };
    // e = 17 throughout; d = 17^-1 mod (p-1)(q-1), u = q^-1 mod p.
    const Toy toys[] = {{11, 2, 3, 6}, {23, 19, 233, 17}, {251, 241, 42353, 25}};
    for (const Toy& t : toys) {
        SCOPED_TRACE(t.p);
        ScopedBigNum n, e, d, p, q, u, m, plainD, plainE;
        bnSetQ(n.get(), t.p * t.q);
        bnSetQ(e.get(), 17);
        bnSetQ(d.get(), t.d);
        bnSetQ(p.get(), t.p);
        bnSetQ(q.get(), t.q);
        bnSetQ(u.get(), t.u);
        const RSASecretKey key(n.get(), e.get(), d.get(), p.get(), q.get(), u.get());
        // Covers every residue, including the multiples of p and q; the largest key has 251 * 241
        // = 60491 of them.
        for (unsigned v = 0; v < t.p * t.q; ++v) {
            bnSetQ(m.get(), v);
            mpz_powm(plainD.get()->value, m.get()->value, d.get()->value, n.get()->value);
            mpz_powm(plainE.get()->value, m.get()->value, e.get()->value, n.get()->value);
            Result dec = owned(key.decrypt(m.get()));
            Result enc = owned(key.encrypt(m.get()));
            // ASSERT stops at the first wrong message instead of reporting thousands.
            ASSERT_EQ(bnCmp(dec.get(), plainD.get()), 0) << v;
            ASSERT_EQ(bnCmp(enc.get(), plainE.get()), 0) << v;
        }
    }
}

TEST(RSAKeyGen, RandomPrimeHasTheAskedBytesAndRejectsNoBits)
{
    RSAKeyGen gen;
    for (int bits : {1, 8, 9, 256}) {
        Result prime = owned(gen.randomPrime(bits));
        const unsigned len = static_cast<unsigned>((bits + 7) / 8);
        // The size is rounded up to whole bytes and the top byte must not be zero: 9 bits give len
        // = 2 and at least 8 * 2 - 7 = 9 bits.
        EXPECT_GE(bnBits(prime.get()), 8 * len - 7) << bits;
        // Zero means certainly composite; both "probably prime" and "prime" pass.
        EXPECT_NE(mpz_probab_prime_p(prime.get()->value, 30), 0) << bits;
    }
    EXPECT_THROW(gen.randomPrime(0), IllegalArgumentException);
}

TEST(RSAPublicKey, RawOperationAndCopies)
{
    ScopedBigNum n;
    ScopedBigNum e;
    ScopedBigNum m;
    setHex(n.get(), "C5");  // 197
    bnSetQ(e.get(), 17);
    RSAPublicKey key(n.get(), e.get());
    EXPECT_EQ(key.bitLength(), 8);
    for (unsigned v : {0u, 1u}) {
        bnSetQ(m.get(), v);
        Result c = owned(key.encrypt(m.get()));
        EXPECT_EQ(bnCmpQ(c.get(), v), 0);
    }
    bnSetQ(m.get(), 2);
    Result c = owned(key.encrypt(m.get()));
    // 2 to the power 17 is 131072, which leaves 67 modulo 197.
    EXPECT_EQ(bnCmpQ(c.get(), 131072 % 197), 0);

    RSAPublicKey copy(key);
    EXPECT_TRUE(copy.equals(key));
    // Changing e must not reach into key. If key had kept a pointer to it, both keys would now
    // have exponent 3 and compare equal.
    bnSetQ(e.get(), 3);
    RSAPublicKey other(n.get(), e.get());
    EXPECT_FALSE(other.equals(key));
    other.copy(key);
    EXPECT_TRUE(other.equals(key));
    RSAPublicKey::release(nullptr);
}

TEST(RSAPublicKey, ZeroModulusIsRefused)
{
    ScopedBigNum zero;
    ScopedBigNum e;
    bnSetQ(e.get(), 17);
    // The constructor accepts the zero modulus; the refusal comes with the first operation.
    RSAPublicKey key(zero.get(), e.get());
    EXPECT_THROW(key.encrypt(e.get()), IllegalArgumentException);
}

TEST(BigNum, InsertAndExtractBytesAtAPosition)
{
    ScopedBigNum a;
    const unsigned char bytes[] = {0x01, 0x02, 0x03};
    bnInsertBigBytes(a.get(), bytes, 0, 3);
    EXPECT_EQ(hex(a.get()), "10203");
    // Inserting above keeps the low bytes; inserting over the middle replaces just those.
    const unsigned char high[] = {0xAA, 0xBB};
    // Positions count from the least significant byte. The old value fills bytes 0 to 2, so
    // inserting at 4 leaves byte 3 as a zero between the two parts.
    bnInsertBigBytes(a.get(), high, 4, 2);
    EXPECT_EQ(hex(a.get()), "aabb00010203");
    const unsigned char middle[] = {0x00};
    bnInsertBigBytes(a.get(), middle, 1, 1);
    EXPECT_EQ(hex(a.get()), "aabb00010003");
    EXPECT_EQ(bnBits(a.get()), 48u);

    unsigned char out[8];
    // Six bytes of value in eight bytes of output: the front is padded with zeros.
    bnExtractBigBytes(a.get(), out, 0, 8);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
              (std::vector<unsigned char>{0, 0, 0xAA, 0xBB, 0x00, 0x01, 0x00, 0x03}));
    bnExtractBigBytes(a.get(), out, 1, 3);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 3), (std::vector<unsigned char>{0x00, 0x01, 0x00}));
    ScopedBigNum zero;
    bnExtractBigBytes(zero.get(), out, 0, 4);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>(4, 0)));
    EXPECT_EQ(bnBits(zero.get()), 0u);
}

TEST(BigNum, ArithmeticResults)
{
    ScopedBigNum a;
    ScopedBigNum b;
    ScopedBigNum r;
    bnSetQ(a.get(), 5);
    bnSetQ(b.get(), 7);
    // 5 - 7 stores the magnitude 2 and reports the negative sign through the return value 1.
    EXPECT_EQ(bnSub(a.get(), b.get()), 1);
    EXPECT_EQ(bnCmpQ(a.get(), 2), 0);
    EXPECT_EQ(bnCmp(a.get(), b.get()), -1);
    EXPECT_EQ(bnCmpQ(b.get(), 7), 0);

    bnSetQ(a.get(), 6);
    bnSetQ(b.get(), 9);
    // 6 and 9 share the factor 3, so there is no inverse and the result is 1. For 4 the inverse is
    // 7, since 4 * 7 = 28 = 3 * 9 + 1, and the result is 0.
    EXPECT_EQ(bnInv(r.get(), a.get(), b.get()), 1);
    bnSetQ(a.get(), 4);
    EXPECT_EQ(bnInv(r.get(), a.get(), b.get()), 0);
    EXPECT_EQ(bnCmpQ(r.get(), 7), 0);
    bnGcd(r.get(), a.get(), b.get());
    EXPECT_EQ(bnCmpQ(r.get(), 1), 0);

    // Exponent 0 and an even modulus in the secret form.
    bnSetQ(b.get(), 0);
    // r serves as both modulus and result, so the function must cope with that overlap. Below, 4
    // cubed is 64, which leaves 4 modulo 10.
    bnSetQ(r.get(), 9);
    bnExpModSec(r.get(), a.get(), b.get(), r.get());
    EXPECT_EQ(bnCmpQ(r.get(), 1), 0);
    bnSetQ(b.get(), 3);
    bnSetQ(r.get(), 10);
    bnExpModSec(r.get(), a.get(), b.get(), r.get());
    EXPECT_EQ(bnCmpQ(r.get(), 4), 0);

    // The search includes its starting value: 29 stays 29, while 24 moves up to 29.
    struct {
        unsigned from;
        unsigned prime;
    } const primes[] = {{0, 2}, {2, 2}, {24, 29}, {29, 29}, {30, 31}};
    for (const auto& c : primes) {
        bnSetQ(a.get(), c.from);
        primeGen(a.get());
        EXPECT_EQ(bnCmpQ(a.get(), c.prime), 0) << c.from;
    }
}

}
