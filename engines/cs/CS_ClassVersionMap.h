#pragma once
// Map from full component class names to class versions, exchanged with the peer process.

#include "cs/CS_Version.h"
#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class CS_Channel;

class CS_ClassVersionMap {
public:
    CS_ClassVersionMap();
    virtual ~CS_ClassVersionMap();
    CS_ClassVersionMap(CS_ClassVersionMap const&) = delete;
    CS_ClassVersionMap& operator=(CS_ClassVersionMap const&) = delete;

    // Stores the version under name, replacing an earlier one; false for a null name.
    bool add(wchar_t const* name, CS_Version const& version);
    bool lookup(wchar_t const* name, CS_Version& version);
    bool remove(wchar_t const* name, CS_Version& version);
    int getCount() const;
    bool empty();
    // Replaces this map's entries by other's (11050, 11049 on failure).
    void copy(CS_ClassVersionMap& other);

    // The wire form: an int count, then per entry the name as UTF and the version.
    // Reading clears the map first; a negative count or a refused entry gives 11053.
    void operator>>(CS_Channel* channel);
    void operator<<(CS_Channel* channel);

private:
    typedef TObjectMap<UTL_String, CS_Version> Entries;

    mutable Entries m_entries;
};
