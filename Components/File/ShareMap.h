#pragma once
// The share modes of the open handles, by POSIX path: whether a new handle with a given access
// and share mode may join the handles already open on a file. Paths are compared as text. Not
// guarded: the file layer uses it under its own lock.

#include <cstdint>
#include <map>
#include <string>

class ShareMap {
public:
    // Access and share bits as the host sends them.
    static constexpr unsigned int AccessRead = 0x01, AccessWrite = 0x02;
    static constexpr unsigned int ShareRead = 0x01, ShareWrite = 0x02, ShareDelete = 0x04;
    static constexpr int NoDescriptor = -1;

    // The counts of one path with open handles. Counted handles are those with read or write
    // access; the reference count covers every registered handle.
    struct ShareInfoItem {
        uint32_t opens = 0;
        uint32_t readers = 0;
        uint32_t writers = 0;
        uint32_t deleters = 0;  // nothing counts one
        uint32_t shareRead = 0;
        uint32_t shareWrite = 0;
        uint32_t shareDelete = 0;
        std::string path;
        int32_t referenceCount = 0;
    };
    struct HandleInfoItem {
        std::string path;
        bool read = false;
        bool write = false;
        bool shareRead = false;
        bool shareWrite = false;
        bool shareDelete = false;
        int descriptor = NoDescriptor;
    };

    static ShareMap& Instance();

    ShareMap() = default;
    ShareMap(ShareMap const&) = delete;
    ShareMap& operator=(ShareMap const&) = delete;

    bool HasShareLock(std::string const& path) const { return m_shares.count(path) != 0; }
    // Whether a handle (NoDescriptor: one not yet open) with this access and share mode may join
    // the path's handles; true when the handle or the path has no record. With record the
    // allowed handle is counted on the path's record.
    bool CheckShareAccess(unsigned int access, unsigned int share, int descriptor, std::string const& path,
                          bool record);
    // Registers an open handle and counts it; false when the descriptor is registered already.
    bool AddShareLock(int descriptor, std::string const& path, unsigned int share, unsigned int access);
    // Takes the handle's counts off its path and forgets it; false when it is not registered.
    bool RemoveShareLock(int descriptor);
    // A handle record for the descriptor; false when it has one already.
    bool AddHandle(std::string const& path, int descriptor);

    ShareInfoItem* FindShareItem(std::string const& path);
    HandleInfoItem* FindHandleItem(int descriptor);
    HandleInfoItem const* FindHandleItem(int descriptor) const;
    void RemoveShareAccess(int descriptor, std::string const& path);

private:
    static bool allows(ShareInfoItem const& counts, HandleInfoItem const& handle);

    std::map<std::string, ShareInfoItem> m_shares;
    std::map<int, HandleInfoItem> m_handles;
};
