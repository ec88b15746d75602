#pragma once
// The byte-range locks of the open descriptors, by POSIX path. Every lock is exclusive: it
// keeps other descriptors of the same path from reading and writing the range, never its own.
// Not guarded: the file layer uses it under its own lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LockMap {
public:
    struct LockRegionItem {
        int descriptor;
        int64_t offset;
        int64_t length;
    };

    // One path with its registered descriptors and their regions, in the order they came.
    class LockItem {
    public:
        explicit LockItem(std::string path) : m_path(std::move(path)) {}

        std::string const& GetFileName() const { return m_path; }
        size_t GetNumOfHandles() const { return m_descriptors.size(); }
        bool HasHandle(int descriptor) const;
        std::vector<LockRegionItem> const& regions() const { return m_regions; }

    private:
        friend class LockMap;

        std::string m_path;
        std::vector<LockRegionItem> m_regions;
        std::vector<int> m_descriptors;
    };

    static LockMap& Instance();

    LockMap() = default;
    LockMap(LockMap const&) = delete;
    LockMap& operator=(LockMap const&) = delete;

    // Registers a descriptor under the path's item, made when missing; a descriptor already
    // registered there is not added twice.
    void AddHandle(int descriptor, std::string const& path);
    // Each answers false for a descriptor that no item holds.
    // A new region, refused when it meets any region of the path, the descriptor's own included.
    bool SetLock(int descriptor, int64_t offset, int64_t length);
    // Removes the first region of exactly this descriptor, offset and length.
    bool RemoveLock(int descriptor, int64_t offset, int64_t length);
    // True unless the range meets a region of another descriptor.
    bool CanRead(int descriptor, int64_t offset, int64_t length) const;
    // Whether the file the descriptor is registered under holds any locked region (then where
    // a transfer lies matters to CanRead and CanWrite).
    bool HasRegions(int descriptor) const;
    bool CanWrite(int descriptor, int64_t offset, int64_t length) const;
    // Forgets the descriptor and its regions; an item left without descriptors goes. False when
    // no item held it.
    bool RemoveHandle(int descriptor);

    LockItem const* GetLockItemByFileName(std::string const& path) const;

    // Whether a region meets a range: it starts inside the range, the range starts inside it,
    // or both start at the same offset (whatever their lengths). Ends beyond the 64-bit range
    // count as the largest offset.
    static bool Intersects(int64_t regionOffset, int64_t regionLength, int64_t offset, int64_t length);

private:
    LockItem* GetLockItemByHandle(int descriptor) const;
    bool lockedByOthers(int descriptor, int64_t offset, int64_t length) const;

    std::vector<std::unique_ptr<LockItem>> m_items;
};
