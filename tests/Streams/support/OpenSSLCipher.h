#pragma once
// Test oracle: OpenSSL's DES family (legacy provider loaded) on whole blocks, without padding.

#include <cstdint>
#include <vector>

using Bytes = std::vector<unsigned char>;

// name is an OpenSSL cipher name such as "DES-ECB", "DES-CBC" or "DES-EDE3-CBC"; key holds the
// concatenated 8-byte keys, iv is empty for ECB. Fails the calling test (and returns nothing)
// when OpenSSL reports an error.
Bytes opensslCrypt(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt);

// Helpers for tests that think in 64-bit big-endian values.
Bytes bigEndian(std::uint64_t value);
Bytes bigEndian(std::initializer_list<std::uint64_t> values);
std::uint64_t fromBigEndian(const Bytes& bytes, std::size_t offset = 0);
Bytes hexBytes(const char* hex);
