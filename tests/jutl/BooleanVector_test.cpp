/*
 * Checks the packed bit vector, then the block pool and the list cells it comes with. Position 0
 * is the lowest bit of byte 0 and the first character of the text form, so texts here read the
 * other way round from binary literals. Vectors either have their own storage or work directly on
 * the caller's bytes, and the tests look at those bytes to tell.
 */
#include "jutl/BooleanVector.h"
#include "jutl/CompressionResourcePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The buffer has one character more than there are bits, which is dropped again before comparing.
std::string bitsOf(const BooleanVector& vector)
{
    std::string text(static_cast<size_t>(vector.Length()) + 1, '?');
    EXPECT_EQ(vector.ToString(text.data()), vector.Length());
    text.pop_back();
    return text;
}

TEST(BooleanVector, TenBitsOfOnes)
{
    BooleanVector vector(10, static_cast<unsigned char>(1));
    long bits = 0, bytes = 0;
    // This form of GetData hands out an array that the caller must delete. Ten bits take two
    // bytes.
    std::unique_ptr<unsigned char[]> copy(vector.GetData(&bits, &bytes));
    EXPECT_EQ(bits, 10);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(vector.SeekFalse(0), -1);
    vector.UnSet(9);
    EXPECT_EQ(vector.SeekFalse(0), 9);
    EXPECT_EQ(bitsOf(vector), "1111111110");
    // Position 9 has just been cleared and is the last one, so no true bit is left from there.
    EXPECT_EQ(vector.SeekTrue(9), -1);
    EXPECT_EQ(vector.SeekTrue(3), 3);
}

TEST(BooleanVector, OutOfRangePositionsChangeNothing)
{
    BooleanVector vector(10, static_cast<unsigned char>(0));
    vector.Set(-1);
    vector.Set(10);
    vector.UnSet(-5);
    EXPECT_EQ(bitsOf(vector), "0000000000");
    EXPECT_FALSE(vector.Test(10));
    EXPECT_FALSE(vector.Test(-1));
    EXPECT_EQ(vector.GetData()[1], 0);
    // Unlike a single position, a range that reaches outside is clipped: -3 to 20 sets 0 to 9. The
    // second byte becomes 0x03, bits 8 and 9, with its six unused bits still clear.
    vector.Set(-3, 20);
    EXPECT_EQ(bitsOf(vector), "1111111111");
    EXPECT_EQ(vector.GetData()[1], 0x03);
    EXPECT_EQ(BooleanVector(0, static_cast<unsigned char>(1)).Length(), 0);
    EXPECT_EQ(BooleanVector(-8, static_cast<unsigned char>(1)).GetData(nullptr, nullptr), nullptr);
}

TEST(BooleanVector, RangesLoadAndPutBits)
{
    unsigned char data[] = {0xF0, 0x0F};
    // The vector works on data itself, so PutBits below shows in the array.
    BooleanVector vector(16, data);
    unsigned long value = 0;
    // Both ends count, so this is eight bits: the high half of 0xF0 gives the low four and the low
    // half of 0x0F the high four, together 0xFF.
    EXPECT_TRUE(vector.LoadBits(4, 11, &value));
    EXPECT_EQ(value, 0xFFul);
    EXPECT_TRUE(vector.PutBits(4, 11, 0));
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[1], 0x00);
    // The value's lowest bit lands on position 2: 10110 moved up by two is 01011000.
    EXPECT_TRUE(vector.PutBits(2, 6, 0b10110));
    EXPECT_EQ(data[0], 0b01011000);
    EXPECT_TRUE(vector.LoadBits(0, 15, &value));
    EXPECT_EQ(value, 0b01011000ul);
    // Refused in turn: an end past the last position 15, an end before its start, and a negative
    // start.
    EXPECT_FALSE(vector.LoadBits(8, 16, &value));
    EXPECT_FALSE(vector.LoadBits(5, 4, &value));
    EXPECT_FALSE(vector.PutBits(-1, 3, 0));

    vector.ClearVector();
    vector.Set(3, 12);
    EXPECT_EQ(bitsOf(vector), "0001111111111000");
    // Of the ones at 3 to 12 this leaves 3, 4, 10, 11 and 12, which gives the three seek results
    // below.
    vector.UnSet(5, 9);
    EXPECT_EQ(bitsOf(vector), "0001100000111000");
    EXPECT_EQ(vector.SeekTrue(5), 10);
    EXPECT_EQ(vector.SeekFalse(3), 5);
    EXPECT_EQ(vector.SeekFalse(10), 13);
}

TEST(BooleanVector, WideLoadAndSeekAcrossBytes)
{
    BooleanVector vector(200, static_cast<unsigned char>(0));
    // These 64 bits start at bit 6 of byte 8 and reach into byte 16, so they touch nine bytes. The
    // value sets just its two ends, positions 70 and 133.
    vector.PutBits(70, 133, 0x8000000000000001ul);
    unsigned long value = 0;
    EXPECT_TRUE(vector.LoadBits(70, 133, &value));
    EXPECT_EQ(value, 0x8000000000000001ul);
    EXPECT_EQ(vector.SeekTrue(0), 70);
    EXPECT_EQ(vector.SeekTrue(71), 133);
    EXPECT_EQ(vector.SeekTrue(134), -1);
    // 0 to 64 is 65 bits, one more than the value can hold.
    EXPECT_FALSE(vector.LoadBits(0, 64, &value));
}

TEST(BooleanVector, CopiesAndPoolVectors)
{
    BooleanVector original(12, static_cast<unsigned char>(0));
    original.Set(1);
    original.Set(11);
    std::unique_ptr<BooleanVector> copy(original.Copy());
    // Changed after copying: the copy must still show bit 1.
    original.UnSet(1);
    EXPECT_EQ(bitsOf(*copy), "010000000001");

    BooleanVector* pooled = original.AllocCopy();
    EXPECT_EQ(bitsOf(*pooled), "000000000001");
    BooleanVector::DeAlloc(pooled);
    // The block comes back for the next vector.
    BooleanVector* again = BooleanVector::Alloc(3, static_cast<unsigned char>(1));
    EXPECT_EQ(again, pooled);
    // The reused block must show the new contents, not the bits of the vector before it.
    EXPECT_EQ(bitsOf(*again), "111");
    BooleanVector::DeAlloc(again);
    unsigned char bytes[1] = {0x05};
    // A pooled vector over the caller's bytes: giving it back must leave them as they were.
    BooleanVector* view = BooleanVector::Alloc(3, bytes);
    EXPECT_EQ(bitsOf(*view), "101");
    BooleanVector::DeAlloc(view);
    EXPECT_EQ(bytes[0], 0x05);
    BooleanVector::FreeResources();
    CompressionResourceList::FreeResources();

    original.DeleteData();
    EXPECT_EQ(original.Length(), 0);
    // With length 0 every position is out of range, so this sets nothing.
    original.Set(1);
    EXPECT_FALSE(original.Test(1));
}

TEST(CompressionResourcePool, ReturnedBlockComesBackZeroed)
{
    CompressionResourcePool pool(16, "test");
    auto* block = static_cast<unsigned char*>(pool.Alloc());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0);
    // Filled with something other than zero, so that the zeros seen later must come from the pool
    // clearing the block.
    std::memset(block, 0xAB, 16);
    pool.DeAlloc(block);
    EXPECT_EQ(pool.pooledBlocks(), 1);
    auto* again = static_cast<unsigned char*>(pool.Alloc());
    EXPECT_EQ(again, block);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(again[i], 0);
    EXPECT_EQ(pool.pooledBlocks(), 0);
    // The pool's one block is in use again, so this must be a different one.
    void* other = pool.Alloc();
    EXPECT_NE(other, again);
    pool.DeAlloc(again);
    pool.DeAlloc(other);
    // Null is accepted and not counted: the pool holds two blocks, not three.
    pool.DeAlloc(nullptr);
    EXPECT_EQ(pool.pooledBlocks(), 2);
    pool.FreeResources();
    EXPECT_EQ(pool.pooledBlocks(), 0);
    CompressionResourceList::FreeCompressionResourceBookkeepingStructures();
}

TEST(CompressionResourcePool, CellsAreRecycledThroughTheSpareList)
{
    CompressionResourceList* chain = CompressionResourceList::Alloc(nullptr);
    chain = CompressionResourceList::Alloc(nullptr, chain);
    EXPECT_EQ(chain->Length(), 2);
    CompressionResourceList* first = chain;
    // Takes off the front cell alone and returns the rest of the chain.
    CompressionResourceList* rest = CompressionResourceList::DeAlloc(chain);
    EXPECT_EQ(rest->Length(), 1);
    // The freed cell is handed out again, so first is a live chain of its own and is destroyed
    // separately from rest.
    EXPECT_EQ(CompressionResourceList::Alloc(nullptr), first);
    CompressionResourceList::DestroyChain(rest);
    CompressionResourceList::DestroyChain(first);
    CompressionResourceList::FreeResources();
}

} // namespace
