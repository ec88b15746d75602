/*
 * Keeps a 160-bit register in five words, m_s4 the most significant and m_s0 the least. The
 * constructor loads it, clock() advances it and toByteArray() copies it out, the last two under
 * one mutex so that a copy cannot catch a half-shifted register.
 */
#include "Streams/PRSG.h"

#include "Streams/Crypt.h"
#include "Streams/Exception.h"

#include "jutl/Synchronized.h"

PRSG::PRSG(unsigned char const* seed, int length)
{
    if (length < getByteArraySize())
        throw IllegalArgumentException("The seed byte array must be at least twenty bytes.");
    m_s4 = std::uint32_t(Crypt::bytesToInt(seed, 0));
    m_s3 = std::uint32_t(Crypt::bytesToInt(seed, 4));
    m_s2 = std::uint32_t(Crypt::bytesToInt(seed, 8));
    m_s1 = std::uint32_t(Crypt::bytesToInt(seed, 12));
    m_s0 = std::uint32_t(Crypt::bytesToInt(seed, 16));
    // A zero register would stay zero under clock(), since neither the shift nor the feedback
    // could set a bit.
    if ((m_s4 | m_s3 | m_s2 | m_s1 | m_s0) == 0)
        m_s4 = 0x01000000;
}

void PRSG::clock()
{
    Synchronized lock(m_mutex);
    // The bit about to be shifted out must be saved first. The words are then shifted from m_s0
    // upwards, so each takes its top bit from a neighbour that is still unshifted.
    bool const feedback = (m_s0 & 1) != 0;
    m_s0 = (m_s0 >> 1) | (m_s1 << 31);
    m_s1 = (m_s1 >> 1) | (m_s2 << 31);
    m_s2 = (m_s2 >> 1) | (m_s3 << 31);
    m_s3 = (m_s3 >> 1) | (m_s4 << 31);
    m_s4 >>= 1;
    // Example: with m_s0 = 1 and the other words 0, the shift leaves all words 0 and the feedback
    // gives m_s4 = 0xC0000000 and m_s0 = 0x40000000.
    if (feedback) {
        m_s4 ^= 0xC0000000u;
        m_s0 ^= 0x40000000u;
    }
}

std::unique_ptr<unsigned char[]> PRSG::toByteArray()
{
    Synchronized lock(m_mutex);
    auto bytes = std::make_unique<unsigned char[]>(getByteArraySize());
    std::uint32_t const words[5] = {m_s4, m_s3, m_s2, m_s1, m_s0};
    for (int i = 0; i < 5; ++i)
        Crypt::intToBytes(int(words[i]), bytes.get(), 4 * i);
    return bytes;
}
