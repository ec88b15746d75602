#pragma once
// Counted holder of a corvane::RCObject. Every holder carries a lock of its own, so one holder
// may be read and assigned from several threads; a holder that is being made or destroyed, which
// no other thread can reach, takes none.

#include "cs/RCObject.h"

#include <cstddef>
#include <mutex>
#include <type_traits>

// T is a pointer to a class derived from corvane::RCObject, e.g. CS_RCPtr<CS_Component*>.
// A non-null held object always carries one count on behalf of the holder; an object that has
// died (its count fell to zero) is refused and the holder stays empty.
template <typename T>
class CS_RCPtr {
    static_assert(std::is_pointer_v<T>, "CS_RCPtr holds a pointer type");

public:
    using Object = std::remove_pointer_t<T>;

    // These take no lock of their own; a copy takes its count under the source's lock.
    CS_RCPtr() noexcept = default;
    CS_RCPtr(T object) noexcept : m_object(counted(object)) {}
    CS_RCPtr(const CS_RCPtr& other) noexcept : m_object(other.acquire()) {}
    // From a holder of a derived class (a monitor held as a logger, a thread as an object).
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T>>>
    CS_RCPtr(const CS_RCPtr<U>& other) noexcept : m_object(other.acquire())
    {
    }
    ~CS_RCPtr()
    {
        if (m_object != nullptr)
            m_object->removeRef();
    }

    // Holds the object (counted), or nothing when it is null or already dead.
    CS_RCPtr& operator=(T object) noexcept
    {
        adopt(counted(object));
        return *this;
    }

    // Takes a counted copy of the other holder's object. The source is read under its own lock
    // and the destination assigned under its own; the two locks are never held together, so two
    // holders assigned from each other at the same time cannot deadlock. No lock is held across
    // a call that could take a holder's lock again, so the lock need not be recursive.
    CS_RCPtr& operator=(const CS_RCPtr& other) noexcept
    {
        if (&other != this)
            adopt(other.acquire());
        return *this;
    }

    // Drops the held reference; the object is destroyed here when that was its last one.
    void reset() noexcept { adopt(nullptr); }

    // Reading the held object takes its lock for the read only; the holder's count keeps the
    // object alive while the caller uses it.
    T get() const noexcept
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_object;
    }
    operator T() const noexcept { return get(); }
    T operator->() const noexcept { return get(); }
    Object& operator*() const noexcept { return *get(); }
    bool isNull() const noexcept { return get() == nullptr; }

    // True when both hold the same object; two empty holders are equal.
    bool operator==(const CS_RCPtr& other) const noexcept { return get() == other.get(); }
    bool operator==(T object) const noexcept { return get() == object; }
    bool operator==(std::nullptr_t) const noexcept { return get() == nullptr; }

private:
    template <typename U>
    friend class CS_RCPtr;

    // The object with one count taken for a holder, or null when it is null or dead.
    static T counted(T object) noexcept
    {
        return object != nullptr && object->addRef() > 0 ? object : nullptr;
    }

    // The held object with one extra count for the caller, or null. The count is taken under the
    // lock: without it, the holder's own count could be released and the object destroyed
    // between reading the pointer and counting it.
    T acquire() const noexcept
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return counted(m_object);
    }

    // Holds object, whose count the caller has already taken for this holder, and releases the
    // old one (which may destroy it) after the lock is given up. Once swapped out, the old
    // object's count belongs to this call alone, so nothing needs the lock for its release; and
    // a destruction run under the holder's lock would take the destroyed object's own locks (a
    // channel's, a registry's, its map's) inside this one, while other threads take this lock
    // inside those: the order inversion, with a deadlock as soon as two such threads meet.
    void adopt(T object) noexcept
    {
        T old;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            old = m_object;
            m_object = object;
        }
        if (old != nullptr)
            old->removeRef();
    }

    mutable std::mutex m_lock;
    T m_object = nullptr;
};
