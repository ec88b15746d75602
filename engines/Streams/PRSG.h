#pragma once
// A 160-bit shift-register sequence: each clock() shifts the register right by one bit and
// feeds back through its taps. Safe to use from several threads.

#include "jutl/Mutex.h"

#include <cstdint>
#include <memory>

class PRSG {
public:
    // The first 20 bytes of seed fill the register, most significant word first; an all-zero
    // seed becomes 01 00 00 00 followed by 16 zero bytes. A seed shorter than 20 bytes raises
    // IllegalArgumentException.
    PRSG(unsigned char const* seed, int length);

    void clock();
    // The register in the seed's layout, in a new array of getByteArraySize() bytes.
    std::unique_ptr<unsigned char[]> toByteArray();
    static int getByteArraySize() { return 20; }

private:
    Mutex m_mutex;
    std::uint32_t m_s4;
    std::uint32_t m_s3;
    std::uint32_t m_s2;
    std::uint32_t m_s1;
    std::uint32_t m_s0;
};
