#pragma once
// Abstract block cipher: one-block transforms, plus whole-run encipher and decipher that pad the
// last partial block with 0x55.

#include <memory>

class Cipher {
public:
    virtual ~Cipher() = default;

    virtual int blockSize() const = 0;
    // Transform exactly one block from in[inOff] to out[outOff]; in and out are different arrays.
    virtual void encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const = 0;
    virtual void decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const = 0;

    // Enciphers len bytes from b[off]; outLen becomes len rounded up to whole blocks, a last
    // partial block being padded with 0x55. len <= 0 gives an empty array.
    std::unique_ptr<unsigned char[]> encipher(unsigned char const* b, int off, int len, int& outLen) const;
    // Deciphers len bytes from b[off]; len must be a whole number of blocks (a trailing partial
    // block is left as zero bytes in the result).
    std::unique_ptr<unsigned char[]> decipher(unsigned char const* b, int off, int len) const;
};
