#pragma once
// The MD5 message digest (RFC 1321), the digest that surface cache records reserve room for.

#include <cstddef>
#include <cstdint>

struct MD5_CTX {
    uint32_t state[4];
    uint64_t count;  // bits hashed so far
    unsigned char buffer[64];
};

void MD5Init(MD5_CTX* context);
// Hashes length more bytes.
void MD5Update(MD5_CTX* context, const unsigned char* input, size_t length);
// Pads, writes the 16-byte digest and clears the context.
void MD5Final(unsigned char digest[16], MD5_CTX* context);
// One 64-byte block into the state.
void MD5Transform(uint32_t state[4], const unsigned char block[64]);
