#pragma once
// Test oracle for the plain-TCP key exchange, independent of our cipher and big-number code:
// OpenSSL's BIGNUM for raw RSA and its DES-CBC (legacy provider, in a library context of the
// oracle's own) with a chain that continues from call to call, as a connection's does.

#include <cstdint>
#include <memory>
#include <vector>

using Bytes = std::vector<unsigned char>;

// base^exponent mod modulus, all as unsigned big-endian byte strings; the result has no
// leading zero bytes.
Bytes opensslModExp(Bytes const& base, Bytes const& exponent, Bytes const& modulus);

// An RSA key pair made by OpenSSL, as big-endian bytes.
struct OpenSSLRsaKey {
    Bytes n;
    Bytes e;
    Bytes d;
};
OpenSSLRsaKey opensslRsaKey(int bits);

// One direction of a DES-CBC connection: each call continues the chain of the previous one.
// Fails the calling test when OpenSSL reports an error.
class OpenSSLDesChain {
public:
    OpenSSLDesChain(std::uint64_t key, std::uint64_t vector, bool encrypt);
    ~OpenSSLDesChain();
    OpenSSLDesChain(OpenSSLDesChain const&) = delete;
    OpenSSLDesChain& operator=(OpenSSLDesChain const&) = delete;

    // Whole blocks in, whole blocks out.
    Bytes update(Bytes const& blocks);
    std::uint64_t updateValue(std::uint64_t value);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The number with its 16-bit big-endian length in front, as the exchange sends numbers.
Bytes lengthPrefixed(Bytes const& number);

Bytes bigEndian64(std::uint64_t value);
std::uint64_t fromBigEndian64(Bytes const& bytes, std::size_t offset = 0);
