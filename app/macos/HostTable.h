#pragma once
// The host list split into entries of host and port, taken one after another.

#include <string>
#include <vector>

class HostTable {
public:
    static constexpr size_t MaxListBytes = 2047;

    // Splits the list: at ";" when it holds one (consecutive separators give no empty entries),
    // otherwise the whole list is the one entry; each entry's port is cut off
    // (reconcileHostSpcfrAndPortID with the default port). A list of separators only gives one
    // entry without a host, an empty list one with an empty host. The next entry is the first.
    void collect(const std::string& list, int defaultPort);
    bool severalHosts() const { return m_several; }

    // The next entry's host and port; false (host null, port 491) when the table is used up.
    bool next(const char*& host, int& port);

private:
    struct Entry {
        int port;
        const char* host;  // into m_copy; null for an entry without a host
    };
    std::string m_copy;
    std::vector<Entry> m_entries;
    size_t m_index = 0;
    bool m_several = false;
};
