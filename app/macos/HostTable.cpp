/*
 * Cuts the host list up inside a private copy and keeps pointers into it, which next hands out in
 * order. A host pointer therefore holds only until the next collect or the table's end, and a
 * copied table's entries would still point into the original.
 */
#include "app/macos/HostTable.h"

#include "clwdll/HostEntry.h"
#include "platform/bundle/LocalizedString.h"

#include <cstring>

void HostTable::collect(const std::string& list, int defaultPort)
{
    m_copy.assign(list, 0, utf8PrefixLength(list, MaxListBytes));
    m_entries.clear();
    m_index = 0;
    // One separator is enough: "a;" counts as several hosts though it yields a single entry.
    m_several = m_copy.find(';') != std::string::npos;
    char* text = m_copy.data();
    if (!m_several) {
        char* entry = text;
        const int port = reconcileHostSpcfrAndPortID(entry, defaultPort, ':');
        m_entries.push_back({port, entry});
        return;
    }
    char* save = nullptr;
    for (char* piece = strtok_r(text, ";", &save); piece != nullptr; piece = strtok_r(nullptr, ";", &save)) {
        char* entry = piece;
        const int port = reconcileHostSpcfrAndPortID(entry, defaultPort, ':');
        m_entries.push_back({port, entry});
    }
    if (m_entries.empty())
        m_entries.push_back({defaultPort, nullptr});
}

bool HostTable::next(const char*& host, int& port)
{
    port = 491;
    host = nullptr;
    if (m_index >= m_entries.size())
        return false;
    host = m_entries[m_index].host;
    port = m_entries[m_index].port;
    ++m_index;
    return true;
}
