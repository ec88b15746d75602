/*
 * Turns the one-block transforms into whole-run ones by walking the input in order, which lets a
 * chaining cipher carry its state from block to block.
 */
#include "Streams/Cipher.h"

#include <cstring>
#include <vector>

namespace {
constexpr unsigned char kPadByte = 0x55;
}

std::unique_ptr<unsigned char[]> Cipher::encipher(unsigned char const* b, int off, int len, int& outLen) const
{
    int const bs = blockSize();
    if (len <= 0) {
        outLen = 0;
        return std::make_unique<unsigned char[]>(0);
    }
    // With 8-byte blocks and len 20, whole is 16 and outLen 24: the last 4 bytes are enciphered
    // with 4 pad bytes.
    int const whole = len - len % bs;
    outLen = whole == len ? len : whole + bs;
    auto out = std::make_unique_for_overwrite<unsigned char[]>(outLen);
    for (int i = 0; i < whole; i += bs)
        encipherBlock(b, off + i, out.get(), i);
    if (whole < len) {
        std::vector<unsigned char> last(bs, kPadByte);
        std::memcpy(last.data(), b + off + whole, len - whole);
        encipherBlock(last.data(), 0, out.get(), whole);
    }
    return out;
}

std::unique_ptr<unsigned char[]> Cipher::decipher(unsigned char const* b, int off, int len) const
{
    int const bs = blockSize();
    if (len <= 0)
        return std::make_unique<unsigned char[]>(0);
    // Zero-filled, unlike the enciphering side, because the loop does not write a trailing partial
    // block.
    auto out = std::make_unique<unsigned char[]>(len);
    for (int i = 0; i + bs <= len; i += bs)
        decipherBlock(b, off + i, out.get(), i);
    return out;
}
