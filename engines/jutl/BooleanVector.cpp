/*
 * Stores bits packed eight to a byte and sets, tests, copies and searches them. Single bits and
 * ranges go through the mask tables of the class, and both searches share one byte-wise scan.
 * Bytes are either owned or borrowed from the caller, which decides whether DeleteData frees them.
 * Objects made by Alloc live in blocks of a shared pool and must go back through DeAlloc, not
 * delete.
 */
#include "jutl/BooleanVector.h"

#include "jutl/CompressionResourcePool.h"

#include <cstring>
#include <new>

namespace {

constexpr int kPoolBlockSize = 32;
// Alloc constructs the object inside a block of this size, so a larger class would write past its
// end. Raise the block size when adding fields trips this check.
static_assert(sizeof(BooleanVector) <= kPoolBlockSize, "a BooleanVector must fit a pool block");

CompressionResourcePool* g_pool = nullptr;

// Creates the pool on first use, and again if it is needed after FreeResources.
CompressionResourcePool& pool()
{
    if (g_pool == nullptr)
        g_pool = new CompressionResourcePool(kPoolBlockSize, "BooleanVector");
    return *g_pool;
}

} // namespace

// Rounds up to whole bytes: 16 bits give 2, and 10 bits give 1 + 1 = 2.
long BooleanVector::byteCount(long bits)
{
    return bits <= 0 ? 0 : bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

BooleanVector::BooleanVector(long bits, unsigned char initial)
    : m_data(nullptr), m_bits(bits > 0 ? bits : 0), m_bytes(byteCount(bits)), m_ownsData(true)
{
    if (m_bytes > 0) {
        m_data = new unsigned char[static_cast<size_t>(m_bytes)];
        // Fills whole bytes, so unused bits in the last byte are set too: 10 one-bits are stored
        // as 0xFF 0xFF. Code that reads bytes must still check against m_bits.
        std::memset(m_data, initial != 0 ? 0xFF : 0x00, static_cast<size_t>(m_bytes));
    }
}

// Null data forces the bit count to 0. m_bytes is computed from m_bits, which works because m_bits
// is declared first.
BooleanVector::BooleanVector(long bits, unsigned char* data)
    : m_data(data), m_bits(bits > 0 && data != nullptr ? bits : 0), m_bytes(byteCount(m_bits)), m_ownsData(false)
{
}

BooleanVector::~BooleanVector()
{
    DeleteData();
}

BooleanVector* BooleanVector::Alloc(long bits, unsigned char initial)
{
    return new (pool().Alloc()) BooleanVector(bits, initial);
}

BooleanVector* BooleanVector::Alloc(long bits, unsigned char* data)
{
    return new (pool().Alloc()) BooleanVector(bits, data);
}

void BooleanVector::DeAlloc(BooleanVector* vector)
{
    if (vector == nullptr)
        return;
    // Must run before the block goes back: the pool zeroes it, and the pointer to owned bytes
    // would be lost.
    vector->~BooleanVector();
    pool().DeAlloc(vector);
}

// Vectors still in use keep their memory, since the pool tracks just its free blocks. A later
// DeAlloc puts them in a new pool.
void BooleanVector::FreeResources()
{
    delete g_pool;
    g_pool = nullptr;
}

unsigned char* BooleanVector::GetData(long* bits, long* bytes) const
{
    if (bits != nullptr)
        *bits = m_bits;
    if (bytes != nullptr)
        *bytes = m_bytes;
    if (m_bytes == 0)
        return nullptr;
    auto* copy = new unsigned char[static_cast<size_t>(m_bytes)];
    std::memcpy(copy, m_data, static_cast<size_t>(m_bytes));
    return copy;
}

BooleanVector* BooleanVector::Copy() const
{
    // The cast picks the filling constructor; a bare 0 could equally be a null data pointer and
    // would be ambiguous.
    auto* copy = new BooleanVector(m_bits, static_cast<unsigned char>(0));
    if (m_bytes > 0)
        std::memcpy(copy->m_data, m_data, static_cast<size_t>(m_bytes));
    return copy;
}

BooleanVector* BooleanVector::AllocCopy() const
{
    BooleanVector* copy = Alloc(m_bits, static_cast<unsigned char>(0));
    if (m_bytes > 0)
        std::memcpy(copy->m_data, m_data, static_cast<size_t>(m_bytes));
    return copy;
}

void BooleanVector::ClearVector()
{
    if (m_bytes > 0)
        std::memset(m_data, 0, static_cast<size_t>(m_bytes));
}

// Clearing the pointer and counts lets the destructor call this again without a double free.
void BooleanVector::DeleteData()
{
    if (m_ownsData)
        delete[] m_data;
    m_data = nullptr;
    m_bits = 0;
    m_bytes = 0;
}

void BooleanVector::Set(long position)
{
    if (position >= 0 && position < m_bits)
        m_data[position / 8] |= MASKS[position % 8];
}

void BooleanVector::UnSet(long position)
{
    if (position >= 0 && position < m_bits)
        m_data[position / 8] &= static_cast<unsigned char>(~MASKS[position % 8]);
}

bool BooleanVector::Test(long position) const
{
    return position >= 0 && position < m_bits && (m_data[position / 8] & MASKS[position % 8]) != 0;
}

void BooleanVector::Set(long from, long to)
{
    setRange(from, to, true);
}

void BooleanVector::UnSet(long from, long to)
{
    setRange(from, to, false);
}

// Works byte by byte. For 3..12 the masks are 0xF8 in byte 0 and 0x1F in byte 1. An empty vector
// makes to -1, so the loop does not run.
void BooleanVector::setRange(long from, long to, bool value)
{
    if (from < 0)
        from = 0;
    if (to >= m_bits)
        to = m_bits - 1;
    for (long byte = from / 8; from <= to; ++byte) {
        const long last = to / 8 == byte ? to % 8 : 7;
        const auto mask = static_cast<unsigned char>(LEFT_RANGE_MASKS[from % 8] & RIGHT_RANGE_MASKS[last]);
        if (value)
            m_data[byte] |= mask;
        else
            m_data[byte] &= static_cast<unsigned char>(~mask);
        // Moves to bit 0 of the next byte, which also ends the loop once from passes to.
        from = (byte + 1) * 8;
    }
}

bool BooleanVector::validRange(long from, long to) const
{
    return from >= 0 && from <= to && to < m_bits && to - from < 64;
}

bool BooleanVector::LoadBits(long from, long to, unsigned long* out) const
{
    if (out == nullptr || !validRange(from, to))
        return false;
    unsigned long value = 0;
    // Runs downwards so that bit from is shifted in last and becomes bit 0: positions 4, 5, 6
    // holding 0, 1, 1 give 6.
    for (long i = to; i >= from; --i)
        value = (value << 1) | (Test(i) ? 1ul : 0ul);
    *out = value;
    return true;
}

bool BooleanVector::PutBits(long from, long to, unsigned long value)
{
    if (!validRange(from, to))
        return false;
    for (long i = from; i <= to; ++i, value >>= 1) {
        if (value & 1ul)
            Set(i);
        else
            UnSet(i);
    }
    return true;
}

long BooleanVector::SeekTrue(long from) const
{
    return seek(from, 0x00);
}

long BooleanVector::SeekFalse(long from) const
{
    return seek(from, 0xFF);
}

long BooleanVector::seek(long from, unsigned char flip) const
{
    if (from < 0)
        from = 0;
    for (long byte = from / 8; byte < m_bytes; ++byte) {
        // With flip 0xFF the bits searched for (the zeros) become ones.
        auto bits = static_cast<unsigned char>(m_data[byte] ^ flip);
        // Drops the bits before from, which matter in the first byte alone.
        if (byte == from / 8)
            bits &= LEFT_RANGE_MASKS[from % 8];
        if (bits == 0)
            continue;
        long position = byte * 8;
        while ((bits & 1) == 0) {
            bits >>= 1;
            ++position;
        }
        // The hit may be an unused bit: with 10 bits all set one by one, SeekFalse finds position
        // 10 in the last byte and returns -1.
        return position < m_bits ? position : -1;
    }
    return -1;
}

// With null text it just returns the bit count, so a caller can size the buffer first.
long BooleanVector::ToString(char* text) const
{
    if (text == nullptr)
        return m_bits;
    for (long i = 0; i < m_bits; ++i)
        text[i] = Test(i) ? '1' : '0';
    text[m_bits] = '\0';
    return m_bits;
}
