/*
 * Runs single blocks through DEA with round keys computed once at construction; key parity is
 * handled apart and not checked there. A block is loaded whole before output is stored, so it may
 * be processed in place.
 */
#include "Streams/DES.h"

#include "Streams/Crypt.h"

#include <bit>
#include <cstdint>

DES::DES(long long key) : m_keys(DEA::makeKeys(key)) {}

void DES::encipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const
{
    Crypt::longToBytes(encrypt(Crypt::bytesToLong(in, inOff)), out, outOff);
}

void DES::decipherBlock(unsigned char const* in, int inOff, unsigned char* out, int outOff) const
{
    Crypt::longToBytes(decrypt(Crypt::bytesToLong(in, inOff)), out, outOff);
}

long long DES::paritySet(long long key)
{
    std::uint64_t k = std::uint64_t(key);
    for (int i = 0; i < 8; ++i) {
        // The old parity bit is dropped before counting: 0x03 becomes 0x02, and 0x00 becomes 0x01.
        std::uint64_t const byte = (k >> (8 * i)) & 0xfe;
        std::uint64_t const parityBit = std::popcount(byte) % 2 == 0 ? 1 : 0;
        k = (k & ~(std::uint64_t(0xff) << (8 * i))) | ((byte | parityBit) << (8 * i));
    }
    return (long long)k;
}

bool DES::isParity(long long key)
{
    for (int i = 0; i < 8; ++i) {
        if (std::popcount((std::uint64_t(key) >> (8 * i)) & 0xff) % 2 == 0)
            return false;
    }
    return true;
}
