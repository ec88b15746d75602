/*
 * Hands out zeroed blocks and keeps returned ones in a linked chain for reuse. Each free block
 * hangs on a cell, and emptied cells go to a spare list shared by all pools. Destroying a pool
 * frees its chain but not the spare cells, which need CompressionResourceList::FreeResources.
 */
#include "jutl/CompressionResourcePool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

CompressionResourceList* g_spareCells = nullptr;

} // namespace

CompressionResourceList* CompressionResourceList::Alloc(CompressionResource* resource)
{
    return Alloc(resource, nullptr);
}

CompressionResourceList* CompressionResourceList::Alloc(CompressionResource* resource, CompressionResourceList* next)
{
    CompressionResourceList* cell = g_spareCells;
    if (cell != nullptr)
        g_spareCells = cell->next;
    else
        cell = new CompressionResourceList;
    cell->resource = resource;
    cell->next = next;
    return cell;
}

CompressionResourceList* CompressionResourceList::DeAlloc(CompressionResourceList* cell)
{
    if (cell == nullptr)
        return nullptr;
    // Read before next is overwritten; returning it lets a caller pop its head with one
    // assignment.
    CompressionResourceList* successor = cell->next;
    cell->resource = nullptr;
    cell->next = g_spareCells;
    g_spareCells = cell;
    return successor;
}

void CompressionResourceList::DestroyChain(CompressionResourceList* head)
{
    while (head != nullptr) {
        CompressionResourceList* next = head->next;
        // Blocks come from calloc and cells from new, hence free for one and delete for the other.
        std::free(head->resource);
        delete head;
        head = next;
    }
}

void CompressionResourceList::FreeResources()
{
    while (g_spareCells != nullptr) {
        CompressionResourceList* next = g_spareCells->next;
        delete g_spareCells;
        g_spareCells = next;
    }
}

void CompressionResourceList::FreeCompressionResourceBookkeepingStructures()
{
    FreeResources();
}

int CompressionResourceList::Length() const
{
    int length = 0;
    for (const CompressionResourceList* cell = this; cell != nullptr; cell = cell->next)
        ++length;
    return length;
}

// A size below 1 becomes 1, and a null name is replaced because std::string cannot be built from
// null.
CompressionResourcePool::CompressionResourcePool(int blockSize, const char* name)
    : m_free(nullptr), m_blockSize(blockSize > 0 ? blockSize : 1), m_name(name != nullptr ? name : "")
{
}

CompressionResourcePool::~CompressionResourcePool()
{
    FreeResources();
}

CompressionResource* CompressionResourcePool::Alloc()
{
    if (m_free == nullptr) {
        void* block = std::calloc(1, static_cast<size_t>(m_blockSize));
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    // Take the block first: DeAlloc clears the cell's resource.
    CompressionResource* block = m_free->resource;
    m_free = CompressionResourceList::DeAlloc(m_free);
    std::memset(block, 0, static_cast<size_t>(m_blockSize));
    return block;
}

// The block must come from a pool of the same block size, as that many bytes are overwritten.
void CompressionResourcePool::DeAlloc(CompressionResource* block)
{
    if (block == nullptr)
        return;
    std::memset(block, 0, static_cast<size_t>(m_blockSize));
    m_free = CompressionResourceList::Alloc(block, m_free);
}

void CompressionResourcePool::FreeResources()
{
    CompressionResourceList::DestroyChain(m_free);
    m_free = nullptr;
}

// Walks the whole chain, so the cost grows with the number of free blocks.
int CompressionResourcePool::pooledBlocks() const
{
    return m_free != nullptr ? m_free->Length() : 0;
}
