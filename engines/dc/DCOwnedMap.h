#pragma once
// One of the object model's maps: host id -> object, owning the objects. A TObjectMap (its own
// lock for each lookup, add and remove) with the deletion the model's maps share.

#include <memory>

#include "jutl/ObjectMap.h"

template <typename T>
class DCOwnedMap {
public:
    explicit DCOwnedMap(unsigned long sizeHint) : m_map(sizeHint) {}
    ~DCOwnedMap() { deleteAll(); }
    DCOwnedMap(const DCOwnedMap&) = delete;
    DCOwnedMap& operator=(const DCOwnedMap&) = delete;

    // The object under the id, or null.
    T* find(unsigned long id)
    {
        T* object = nullptr;
        m_map.lookup(id, &object);
        return object;
    }
    // Stores the object under an id that holds none; on failure the object is deleted.
    bool add(unsigned long id, std::unique_ptr<T> object)
    {
        if (!m_map.add(id, object.get()))
            return false;
        object.release();
        return true;
    }
    // Removes the object from the map and hands it over; null when the id is absent.
    std::unique_ptr<T> take(unsigned long id)
    {
        T* object = nullptr;
        m_map.remove(id, &object);
        return std::unique_ptr<T>(object);
    }
    // Calls visit(id, object) for every entry, in id order, holding the map's lock.
    template <typename Visit>
    void forEach(Visit visit)
    {
        typename TObjectMap<unsigned long, T*>::Iter entries(&m_map);
        unsigned long id;
        T* object = nullptr;
        while (entries.next(&id, &object))
            visit(id, object);
    }
    // Removes every object, key by key from a list of the keys taken first, and hands each to
    // discard (which deletes it); deleteAll just deletes them.
    template <typename Discard>
    void drain(Discard discard)
    {
        typename TObjectMap<unsigned long, T*>::IdIterator ids(&m_map);
        unsigned long id;
        while (ids.next(&id))
            discard(take(id));
    }
    void deleteAll()
    {
        drain([](std::unique_ptr<T>) {});
    }

    TObjectMap<unsigned long, T*>* map() { return &m_map; }

private:
    TObjectMap<unsigned long, T*> m_map;
};
