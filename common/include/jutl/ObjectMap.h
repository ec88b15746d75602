#pragma once
// TObjectMap: an ordered map from K to V guarded by its own recursive mutex, with a locking
// iterator (Iter) and a key-snapshot iterator (IdIterator). The map never deletes what plain
// pointer values point to; holder values (CS_RCPtr) release their references as they go.

#include "jutl/Mutex.h"
#include "jutl/Synchronized.h"

#include <exception>
#include <map>
#include <vector>

template <typename K, typename V>
class TObjectMap {
public:
    class Iter;
    class IdIterator;

    // The size hint is kept only; it does not limit the number of entries.
    explicit TObjectMap(unsigned long sizeHint = 0) : m_sizeHint(sizeHint) {}
    virtual ~TObjectMap() { clear(); }
    TObjectMap(const TObjectMap&) = delete;
    TObjectMap& operator=(const TObjectMap&) = delete;

    // Inserts, or replaces the value of an existing key; false only when that failed.
    bool add(const K& key, const V& value)
    {
        Synchronized lock(m_mutex);
        try {
            m_entries.insert_or_assign(key, value);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // True when present; the value is copied into target when one is given (a missing key
    // leaves it untouched).
    bool lookup(const K& key, V* target = nullptr)
    {
        Synchronized lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return false;
        if (target != nullptr)
            *target = it->second;
        return true;
    }

    // True when present; the value is handed out into target (when given) and the entry erased.
    bool remove(const K& key, V* target = nullptr)
    {
        Synchronized lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return false;
        if (target != nullptr)
            *target = it->second;
        m_entries.erase(it);
        return true;
    }

    void clear()
    {
        Synchronized lock(m_mutex);
        m_entries.clear();
    }

    unsigned long size()
    {
        Synchronized lock(m_mutex);
        return static_cast<unsigned long>(m_entries.size());
    }

    unsigned long sizeHint() const { return m_sizeHint; }

private:
    std::map<K, V> m_entries;
    Mutex m_mutex;
    unsigned long m_sizeHint;
};

// Walks the entries in key order while holding the map's lock, from construction to
// destruction. The lock is recursive, so the walking thread may use the map meanwhile; an entry
// it removes or adds is skipped or seen as key order says.
template <typename K, typename V>
class TObjectMap<K, V>::Iter {
public:
    explicit Iter(TObjectMap* map) : m_map(map), m_started(false) { m_map->m_mutex.lock(); }
    ~Iter() { m_map->m_mutex.unlock(); }
    Iter(const Iter&) = delete;
    Iter& operator=(const Iter&) = delete;

    // Steps to the next entry and copies it out (either target may be null); false at the end.
    bool next(K* key = nullptr, V* value = nullptr)
    {
        auto& entries = m_map->m_entries;
        const auto it = m_started ? entries.upper_bound(m_current) : entries.begin();
        if (it == entries.end())
            return false;
        m_current = it->first;
        m_started = true;
        if (key != nullptr)
            *key = it->first;
        if (value != nullptr)
            *value = it->second;
        return true;
    }

    // Starts the walk again from the first entry.
    void reset() { m_started = false; }

private:
    TObjectMap* m_map;
    K m_current{};
    bool m_started;
};

// A snapshot of the keys, taken under the map's lock at construction and at reset. Users walk
// it without the lock and look each key up again, so entries removed meanwhile are skipped.
template <typename K, typename V>
class TObjectMap<K, V>::IdIterator {
public:
    explicit IdIterator(TObjectMap* map) : m_map(map), m_position(0) { reset(); }

    void reset()
    {
        Synchronized lock(m_map->m_mutex);
        m_keys.clear();
        m_keys.reserve(m_map->m_entries.size());
        for (const auto& entry : m_map->m_entries)
            m_keys.push_back(entry.first);
        m_position = 0;
    }

    // The next key of the snapshot; false at its end.
    bool next(K* key)
    {
        if (m_position >= m_keys.size())
            return false;
        if (key != nullptr)
            *key = m_keys[m_position];
        ++m_position;
        return true;
    }

    size_t size() const { return m_keys.size(); }

private:
    TObjectMap* m_map;
    std::vector<K> m_keys;
    size_t m_position;
};
