#pragma once
// BooleanVector: a bit array. Bit i is bit (i mod 8), least significant first, of byte i / 8.
// Positions outside [0, bit count) are ignored by the single-bit operations. No lock.

class BooleanVector {
public:
    static constexpr unsigned char MASKS[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    // Bits k to 7 of a byte.
    static constexpr unsigned char LEFT_RANGE_MASKS[8] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
    // Bits 0 to k of a byte.
    static constexpr unsigned char RIGHT_RANGE_MASKS[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
    // Bits below k of a byte.
    static constexpr unsigned char SEEK_FALSE_MASKS[8] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};

    // Owns new storage with every bit 1 when initial is not 0, else 0. Zero or negative bits
    // give an empty vector.
    BooleanVector(long bits, unsigned char initial);
    // Uses the caller's bytes (at least the byte count of bits) without owning them.
    BooleanVector(long bits, unsigned char* data);
    ~BooleanVector();
    BooleanVector(const BooleanVector&) = delete;
    BooleanVector& operator=(const BooleanVector&) = delete;

    // The same with the object's memory from the process-wide pool "BooleanVector"; give such
    // vectors back with DeAlloc. FreeResources destroys the pool.
    static BooleanVector* Alloc(long bits, unsigned char initial);
    static BooleanVector* Alloc(long bits, unsigned char* data);
    static void DeAlloc(BooleanVector* vector);
    static void FreeResources();

    long Length() const { return m_bits; }
    unsigned char* GetData() const { return m_data; }
    // A new copy of the bytes (delete[] it; null when there are none) and the two counts.
    unsigned char* GetData(long* bits, long* bytes) const;
    // New owning vectors with the same bits, from the heap or from the pool.
    BooleanVector* Copy() const;
    BooleanVector* AllocCopy() const;
    void ClearVector();
    // Frees owned bytes; the vector is then empty.
    void DeleteData();
    void ClearTrim() {}

    void Set(long position);
    void UnSet(long position);
    bool Test(long position) const;
    // Every bit from..to inclusive (cut to the vector).
    void Set(long from, long to);
    void UnSet(long from, long to);

    // Bits from..to inclusive (at most 64, inside the vector) as a number, bit from becoming
    // bit 0; false for another range.
    bool LoadBits(long from, long to, unsigned long* out) const;
    // Writes the low bits of value into from..to inclusive; false for a range LoadBits refuses.
    bool PutBits(long from, long to, unsigned long value);

    // The first position at or after from whose bit is 1 (0), below the bit count; -1 if none.
    long SeekTrue(long from) const;
    long SeekFalse(long from) const;

    // "1" or "0" per bit and a terminating zero into text (bit count + 1 bytes); the bit count.
    long ToString(char* text) const;

private:
    static long byteCount(long bits);
    void setRange(long from, long to, bool value);
    long seek(long from, unsigned char flip) const;
    bool validRange(long from, long to) const;

    unsigned char* m_data;
    long m_bits;
    long m_bytes;
    bool m_ownsData;
};
