#pragma once
// Counted holder of a corvane::RCObject. One holder may be read and assigned from several
// threads: each holder's pointer is guarded by one of a fixed set of small locks that all
// holders share, picked by the holder's address.

#include "cs/RCObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>

namespace corvane::holder {

// A lock is held only for a pointer read or swap, or for taking a count, and never across a call
// that could take a holder's lock again; so a spin that yields after a while serves, where a
// mutex per holder cost a lock pair on every copy and read. Holders are many, locks few: two
// holders that share a lock only ever wait for each other's few instructions, and a sanitizer
// keeps track of a fixed number of lock addresses instead of one for every holder.
struct alignas(64) Lock {
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};
constexpr std::size_t LockCount = 256;
inline Lock g_locks[LockCount];

inline std::atomic_flag& lockFor(const void* holder) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t>(holder) >> 3;
    return g_locks[(address * 0x9E3779B97F4A7C15ull) >> 56].flag;
}

class Guard {
public:
    explicit Guard(const void* holder) noexcept : m_flag(lockFor(holder))
    {
        for (int tries = 0; m_flag.test_and_set(std::memory_order_acquire); ++tries)
            if (tries >= 64)
                std::this_thread::yield();
    }
    ~Guard() { m_flag.clear(std::memory_order_release); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    std::atomic_flag& m_flag;
};

}  // namespace corvane::holder

// T is a pointer to a class derived from corvane::RCObject, e.g. CS_RCPtr<CS_Component*>.
// A non-null held object always carries one count on behalf of the holder; an object that has
// died (its count fell to zero) is refused and the holder stays empty.
template <typename T>
class CS_RCPtr {
    static_assert(std::is_pointer_v<T>, "CS_RCPtr holds a pointer type");

public:
    using Object = std::remove_pointer_t<T>;

    // No other thread can reach a holder while it is made or destroyed, so these take no lock
    // of their own; a copy takes its count under the source's lock.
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

    // Takes a counted copy of the other holder's object. The source is read under its lock and
    // the destination assigned under its own; the two locks are never held together (they may
    // be the same one), so two holders assigned from each other at the same time cannot
    // deadlock.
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
        corvane::holder::Guard guard(this);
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
        corvane::holder::Guard guard(this);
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
            corvane::holder::Guard guard(this);
            old = m_object;
            m_object = object;
        }
        if (old != nullptr)
            old->removeRef();
    }

    T m_object = nullptr;
};
