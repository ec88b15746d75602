/*
 * Keeps one item per path with the descriptors opened on it and the regions they have locked, and
 * answers from it whether a transfer may go ahead. AddHandle must come first, since the lock and
 * query methods find their item through the descriptor. SetLock tests a new range against the
 * regions of that path, while CanRead and CanWrite share one test that skips the asking
 * descriptor's own regions. RemoveHandle undoes both the registration and the locks.
 */
#include "Components/File/LockMap.h"

#include <algorithm>
#include <limits>

namespace {

int64_t endOf(int64_t offset, int64_t length)
{
    int64_t end = 0;
    // A sum past the 64-bit range is clamped, not wrapped: offset INT64_MAX - 5 with length 10
    // ends at INT64_MAX. A wrapped, negative end would make the range seem to miss everything
    // behind its start.
    if (__builtin_add_overflow(offset, length, &end))
        return length > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return end;
}

}  // namespace

bool LockMap::LockItem::HasHandle(int descriptor) const
{
    return std::find(m_descriptors.begin(), m_descriptors.end(), descriptor) != m_descriptors.end();
}

LockMap& LockMap::Instance()
{
    // Allocated once and never deleted, so the map stays usable while other static objects are
    // destroyed at exit.
    static LockMap* const map = new LockMap();
    return *map;
}

bool LockMap::Intersects(int64_t regionOffset, int64_t regionLength, int64_t offset, int64_t length)
{
    // The end is exclusive: a region at 0 of length 10 meets a range at 9 but not one at 10, as 10
    // > 10 is false.
    if (regionOffset < offset)
        return endOf(regionOffset, regionLength) > offset;
    if (regionOffset > offset)
        return endOf(offset, length) > regionOffset;
    return true;
}

void LockMap::AddHandle(int descriptor, std::string const& path)
{
    auto found = std::find_if(m_items.begin(), m_items.end(),
                              [&path](std::unique_ptr<LockItem> const& item) { return item->m_path == path; });
    // Items live behind unique_ptr, so a LockItem pointer stays valid when the vector grows.
    LockItem* item = found != m_items.end() ? found->get() : m_items.emplace_back(std::make_unique<LockItem>(path)).get();
    if (!item->HasHandle(descriptor))
        item->m_descriptors.push_back(descriptor);
}

LockMap::LockItem* LockMap::GetLockItemByHandle(int descriptor) const
{
    for (std::unique_ptr<LockItem> const& item : m_items) {
        if (item->HasHandle(descriptor))
            return item.get();
    }
    return nullptr;
}

LockMap::LockItem const* LockMap::GetLockItemByFileName(std::string const& path) const
{
    for (std::unique_ptr<LockItem> const& item : m_items) {
        if (item->m_path == path)
            return item.get();
    }
    return nullptr;
}

bool LockMap::SetLock(int descriptor, int64_t offset, int64_t length)
{
    LockItem* item = GetLockItemByHandle(descriptor);
    if (item == nullptr)
        return false;
    for (LockRegionItem const& region : item->m_regions) {
        if (Intersects(region.offset, region.length, offset, length))
            return false;
    }
    item->m_regions.push_back({descriptor, offset, length});
    return true;
}

bool LockMap::RemoveLock(int descriptor, int64_t offset, int64_t length)
{
    LockItem* item = GetLockItemByHandle(descriptor);
    if (item == nullptr)
        return false;
    auto found = std::find_if(item->m_regions.begin(), item->m_regions.end(), [&](LockRegionItem const& region) {
        // All three values must match: a lock of 0 to 100 cannot be released in part by asking for
        // 0 to 50.
        return region.descriptor == descriptor && region.offset == offset && region.length == length;
    });
    if (found == item->m_regions.end())
        return false;
    item->m_regions.erase(found);
    return true;
}

bool LockMap::lockedByOthers(int descriptor, int64_t offset, int64_t length) const
{
    LockItem const* item = GetLockItemByHandle(descriptor);
    // An unregistered descriptor counts as locked out, which makes CanRead and CanWrite answer
    // false for it.
    if (item == nullptr)
        return true;
    return std::any_of(item->m_regions.begin(), item->m_regions.end(), [&](LockRegionItem const& region) {
        return region.descriptor != descriptor && Intersects(region.offset, region.length, offset, length);
    });
}

bool LockMap::HasRegions(int descriptor) const
{
    LockItem const* item = GetLockItemByHandle(descriptor);
    return item != nullptr && !item->m_regions.empty();
}

bool LockMap::CanRead(int descriptor, int64_t offset, int64_t length) const
{
    return !lockedByOthers(descriptor, offset, length);
}

bool LockMap::CanWrite(int descriptor, int64_t offset, int64_t length) const
{
    return !lockedByOthers(descriptor, offset, length);
}

bool LockMap::RemoveHandle(int descriptor)
{
    bool held = false;
    // Goes through all items, because AddHandle lets one descriptor stand under several paths.
    for (auto it = m_items.begin(); it != m_items.end();) {
        LockItem& item = **it;
        if (!item.HasHandle(descriptor)) {
            ++it;
            continue;
        }
        held = true;
        std::erase_if(item.m_regions, [descriptor](LockRegionItem const& region) { return region.descriptor == descriptor; });
        std::erase(item.m_descriptors, descriptor);
        it = item.m_descriptors.empty() ? m_items.erase(it) : it + 1;
    }
    return held;
}
