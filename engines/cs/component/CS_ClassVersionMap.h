#pragma once
// Map from full component class names to class versions, exchanged with the peer process.

#include <utility>
#include <vector>

#include "cs/CS_RCPtr.h"
#include "cs/component/CS_Version.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class CS_Channel;

namespace corvane {
class Logger;
}

class CS_ClassVersionMap {
public:
    CS_ClassVersionMap();
    // A map holding other's entries (see copy).
    CS_ClassVersionMap(CS_ClassVersionMap& other);
    virtual ~CS_ClassVersionMap();
    CS_ClassVersionMap& operator=(CS_ClassVersionMap const&) = delete;

    // Stores the version under name, replacing an earlier one; false for a null name.
    bool add(wchar_t const* name, CS_Version const& version);
    bool lookup(wchar_t const* name, CS_Version& version);
    // Removes the entry and hands its version out; false, with version untouched, when absent.
    bool remove(wchar_t const* name, CS_Version& version);
    int getCount() const;
    bool empty();
    // Replaces this map's entries by other's (CopyClearFailed, CopyAddFailed on failure).
    void copy(CS_ClassVersionMap& other);
    // Lowers the revision of every entry that other holds with a lower revision, and adds the
    // entries only other holds (MergeAddFailed when one cannot be added).
    void mergeToLowestRevision(CS_ClassVersionMap& other);

    // The wire form: an int count, then per entry the name as UTF and the version.
    // Reading clears the map first; a negative count or a refused entry gives ReadFailed, and any
    // failure leaves the map empty.
    void operator>>(CS_Channel* channel);
    void operator<<(CS_Channel* channel);
    // One debug line "ClassVersionMap:", then one per entry. MissingArgument for a null logger.
    void operator>>(CS_RCPtr<corvane::Logger*> const& logger);

private:
    typedef TObjectMap<UTL_String, CS_Version> Entries;
    typedef std::vector<std::pair<UTL_String, CS_Version>> Snapshot;

    // Every entry in key order, read under the map's lock, so that a walk sees one state of
    // the map however other threads change it meanwhile.
    Snapshot snapshot();

    mutable Entries m_entries;
};
