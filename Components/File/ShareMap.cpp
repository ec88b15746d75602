/*
 * Decides whether a file may be opened alongside the opens it already has, using share modes. One
 * table holds the access and sharing of each descriptor, the other holds totals for each path, so
 * a check compares numbers and need not visit the other handles. AddShareLock enters a descriptor
 * in both tables, and RemoveShareLock uses the flags stored with the descriptor to take its part
 * out of the totals again.
 */
#include "Components/File/ShareMap.h"

namespace {

void countDown(uint32_t& counter)
{
    // The counters are unsigned: going below zero would wrap to a huge value and block later
    // opens.
    if (counter > 0)
        --counter;
}

}  // namespace

ShareMap& ShareMap::Instance()
{
    static ShareMap* const map = new ShareMap();
    return *map;
}

bool ShareMap::allows(ShareInfoItem const& counts, HandleInfoItem const& handle)
{
    // Reading needs the consent of every counted open: with opens 2 and shareRead 1, one of them
    // does not share reading, so the request is refused.
    if (handle.read && counts.shareRead < counts.opens)
        return false;
    if (handle.write && counts.shareWrite < counts.opens)
        return false;
    // The other direction: what the new handle does not share must not already be in use.
    if (!handle.shareRead && counts.readers != 0)
        return false;
    if (!handle.shareWrite && counts.writers != 0)
        return false;
    if (!handle.shareDelete && counts.deleters != 0)
        return false;
    return true;
}

bool ShareMap::CheckShareAccess(unsigned int access, unsigned int share, int descriptor, std::string const& path,
                                bool record)
{
    HandleInfoItem temporary;
    // Without a descriptor the request is judged on a temporary handle, so no table entry takes on
    // its flags.
    HandleInfoItem* handle = descriptor == NoDescriptor ? &temporary : FindHandleItem(descriptor);
    ShareInfoItem* counts = FindShareItem(path);
    if (handle == nullptr || counts == nullptr)
        return true;
    handle->read = (access & AccessRead) != 0;
    handle->write = (access & AccessWrite) != 0;
    handle->shareRead = (share & ShareRead) != 0;
    handle->shareWrite = (share & ShareWrite) != 0;
    handle->shareDelete = (share & ShareDelete) != 0;
    // An open that neither reads nor writes conflicts with nothing and is not counted;
    // RemoveShareAccess skips such handles for the same reason.
    if (!handle->read && !handle->write)
        return true;
    if (!allows(*counts, *handle))
        return false;
    if (!record)
        return true;
    ++counts->opens;
    if (handle->read)
        ++counts->readers;
    if (handle->write)
        ++counts->writers;
    if (handle->shareRead)
        ++counts->shareRead;
    if (handle->shareWrite)
        ++counts->shareWrite;
    if (handle->shareDelete)
        ++counts->shareDelete;
    return true;
}

bool ShareMap::AddShareLock(int descriptor, std::string const& path, unsigned int share, unsigned int access)
{
    // A descriptor already in the table is refused before any total changes.
    if (!AddHandle(path, descriptor))
        return false;
    // Creates the entry on the first open of a path. This has to precede the check, which records
    // nothing for a path without an entry.
    ShareInfoItem& counts = m_shares[path];
    counts.path = path;
    ++counts.referenceCount;
    CheckShareAccess(access, share, descriptor, path, true);
    return true;
}

bool ShareMap::RemoveShareLock(int descriptor)
{
    auto handle = m_handles.find(descriptor);
    if (handle == m_handles.end())
        return false;
    // A copy, because erasing the handle destroys the string while the path is still needed to
    // find the totals.
    std::string path = handle->second.path;
    // Must run before the handle is erased, since it reads the flags from there.
    RemoveShareAccess(descriptor, path);
    m_handles.erase(handle);
    auto counts = m_shares.find(path);
    // The path's totals go with its last reference, so a later open starts from zero.
    if (counts != m_shares.end() && --counts->second.referenceCount <= 0)
        m_shares.erase(counts);
    return true;
}

bool ShareMap::AddHandle(std::string const& path, int descriptor)
{
    HandleInfoItem handle;
    handle.path = path;
    handle.descriptor = descriptor;
    return m_handles.emplace(descriptor, handle).second;
}

ShareMap::ShareInfoItem* ShareMap::FindShareItem(std::string const& path)
{
    auto found = m_shares.find(path);
    return found != m_shares.end() ? &found->second : nullptr;
}

ShareMap::HandleInfoItem* ShareMap::FindHandleItem(int descriptor)
{
    auto found = m_handles.find(descriptor);
    return found != m_handles.end() ? &found->second : nullptr;
}

ShareMap::HandleInfoItem const* ShareMap::FindHandleItem(int descriptor) const
{
    auto found = m_handles.find(descriptor);
    return found != m_handles.end() ? &found->second : nullptr;
}

void ShareMap::RemoveShareAccess(int descriptor, std::string const& path)
{
    HandleInfoItem const* handle = FindHandleItem(descriptor);
    ShareInfoItem* counts = FindShareItem(path);
    if (handle == nullptr || counts == nullptr || (!handle->read && !handle->write))
        return;
    countDown(counts->opens);
    if (handle->read)
        countDown(counts->readers);
    if (handle->write)
        countDown(counts->writers);
    if (handle->shareRead)
        countDown(counts->shareRead);
    if (handle->shareWrite)
        countDown(counts->shareWrite);
    if (handle->shareDelete)
        countDown(counts->shareDelete);
}
