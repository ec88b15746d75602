#pragma once
// The entries of a directory search and the container that carries one search's results from
// the file operations to the request handler.

#include <cstdint>
#include <memory>
#include <vector>

#include "Components/File/RDFileRecords.h"

class CS_Channel;

// One entry: its attributes, its name without the directory and an alternate short name.
class FindFileData {
public:
    static constexpr int LongNameLength = 260;
    static constexpr int ShortNameLength = 14;

    FindFileData() = default;
    virtual ~FindFileData() = default;

    // The attribute record, then the long and the short name as UTF.
    void Write(CS_Channel& channel) const;
    // The same order; names are cut to their fields, always terminated.
    void Read(CS_Channel& channel);
    void GetRDFILEAttribData(RDFILE_ATTRIBUTE_DATA& out) const { out = m_attributes; }

    wchar_t const* longName() const { return m_longName; }
    wchar_t const* shortName() const { return m_shortName; }

protected:
    RDFILE_ATTRIBUTE_DATA m_attributes;
    wchar_t m_longName[LongNameLength] = {};
    wchar_t m_shortName[ShortNameLength] = {};
};

// An entry made from a POSIX directory entry: narrow names converted through the process
// locale (a byte that is no character becomes U+FFFD) and cut to their fields.
class LinuxFindFileData : public FindFileData {
public:
    LinuxFindFileData(RDFILE_ATTRIBUTE_DATA const& attributes, char const* longName, char const* shortName);
};

// The results of one search, in the order found; owns its entries. Entries are handed out in
// that order from a position that starts at 0.
class FindFileObject {
public:
    FindFileObject() = default;
    FindFileObject(FindFileObject const&) = delete;
    FindFileObject& operator=(FindFileObject const&) = delete;

    // Appends the entry; a null entry is ignored.
    void Add(std::unique_ptr<FindFileData> entry);
    size_t count() const { return m_entries.size(); }
    FindFileData const& entry(size_t index) const { return *m_entries.at(index); }
    // The entry at the position, which then moves on; null once every entry was handed out.
    FindFileData const* next();
    uint64_t position() const { return m_position; }

private:
    uint64_t m_position = 0;
    std::vector<std::unique_ptr<FindFileData>> m_entries;
};
