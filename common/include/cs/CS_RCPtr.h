#pragma once
// Counted holder of a corvane::RCObject. One holder may be read and assigned from several
// threads: the held pointer is atomic, and a small lock of its own pairs taking a count with
// reading the pointer.

#include "cs/RCObject.h"

#include <atomic>
#include <cstddef>
#include <thread>
#include <type_traits>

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
    // A move hands the source's count over and leaves the source empty: no count is taken or
    // dropped. The source is emptied under its own lock, so a thread copying from it at the
    // same time either counted the object first or finds the source empty.
    CS_RCPtr(CS_RCPtr&& other) noexcept : m_object(other.handOver()) {}
    // From a holder of a derived class (a monitor held as a logger, a thread as an object).
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T>>>
    CS_RCPtr(const CS_RCPtr<U>& other) noexcept : m_object(other.acquire())
    {
    }
    // A derived holder moved in hands its count over as a same-class move does: a function that
    // returns its local holder of a derived class as a holder of the base takes no count.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T>>>
    CS_RCPtr(CS_RCPtr<U>&& other) noexcept : m_object(other.handOver())
    {
    }
    ~CS_RCPtr()
    {
        if (T object = m_object.load(std::memory_order_relaxed); object != nullptr)
            object->removeRef();
    }

    // Holds the object (counted), or nothing when it is null or already dead.
    CS_RCPtr& operator=(T object) noexcept
    {
        adopt(counted(object));
        return *this;
    }

    // Takes a counted copy of the other holder's object. The source is read under its own lock
    // and the destination assigned under its own; the two locks are never held together, so two
    // holders assigned from each other at the same time cannot deadlock.
    CS_RCPtr& operator=(const CS_RCPtr& other) noexcept
    {
        if (&other != this)
            adopt(other.acquire());
        return *this;
    }

    // Takes the other holder's count over and empties it; the old object is released as by
    // assignment.
    CS_RCPtr& operator=(CS_RCPtr&& other) noexcept
    {
        if (&other != this)
            adopt(other.handOver());
        return *this;
    }

    // Drops the held reference; the object is destroyed here when that was its last one.
    void reset() noexcept { adopt(nullptr); }

    // Reading the held object needs no lock: the pointer is read atomically, and the holder's
    // count keeps the object alive while the caller uses it.
    T get() const noexcept { return m_object.load(std::memory_order_acquire); }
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

    // The holder's lock: held only for a pointer swap or a count, never across a call that could
    // take it again, so a spin that yields after a while serves where a mutex would cost a
    // system call under contention.
    class Guard {
    public:
        // 64 tries: the lock is held for a few instructions, so a try that fails 64 times in a
        // row (a microsecond or so) meets a holder that has lost its processor, and the yield
        // lets it run.
        explicit Guard(std::atomic_flag& flag) noexcept : m_flag(flag)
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
        Guard guard(m_lock);
        return counted(m_object.load(std::memory_order_relaxed));
    }

    // Empties the holder and returns its object with the holder's count, now the caller's.
    T handOver() noexcept
    {
        Guard guard(m_lock);
        return m_object.exchange(nullptr, std::memory_order_acq_rel);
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
            Guard guard(m_lock);
            old = m_object.exchange(object, std::memory_order_acq_rel);
        }
        if (old != nullptr)
            old->removeRef();
    }

    mutable std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
    std::atomic<T> m_object{nullptr};
};
