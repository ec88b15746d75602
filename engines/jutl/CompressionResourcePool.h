#pragma once
// A free-list allocator of zeroed fixed-size blocks, and the chain cells that keep its free
// blocks. Cells are recycled through one process-wide spare-cell list. No locks: a pool and the
// spare cells are used by one thread at a time.

#include <string>

using CompressionResource = void;

class CompressionResourceList {
public:
    CompressionResource* resource;
    CompressionResourceList* next;

    // A cell from the spare-cell list, else a new one.
    static CompressionResourceList* Alloc(CompressionResource* resource);
    static CompressionResourceList* Alloc(CompressionResource* resource, CompressionResourceList* next);
    // Puts the cell on the spare-cell list and returns its successor.
    static CompressionResourceList* DeAlloc(CompressionResourceList* cell);
    // Frees every block and cell of the chain that starts at head.
    static void DestroyChain(CompressionResourceList* head);
    // Frees the spare-cell list.
    static void FreeResources();
    static void FreeCompressionResourceBookkeepingStructures();

    // The number of cells in the chain that starts here.
    int Length() const;
};

class CompressionResourcePool {
public:
    CompressionResourcePool(int blockSize, const char* name);
    // Frees every pooled block.
    ~CompressionResourcePool();
    CompressionResourcePool(const CompressionResourcePool&) = delete;
    CompressionResourcePool& operator=(const CompressionResourcePool&) = delete;

    // A zeroed block of the block size: a pooled one when there is one, else a new one.
    CompressionResource* Alloc();
    // Zeroes the block and keeps it for the next Alloc; ignores null.
    void DeAlloc(CompressionResource* block);
    // Frees every pooled block.
    void FreeResources();

    int blockSize() const { return m_blockSize; }
    const std::string& name() const { return m_name; }
    int pooledBlocks() const;

private:
    CompressionResourceList* m_free;
    int m_blockSize;
    std::string m_name;
};
