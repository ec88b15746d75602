#pragma once
// Base of every shared framework object: an atomic reference count, and the guarantee that an
// object whose count once fell to zero is never referenced again.

#include <atomic>

namespace corvane {

class RCObject {
public:
    RCObject() = default;
    // A copy is a new object: it starts uncounted, whatever the count of its source.
    RCObject(const RCObject&) : RCObject() {}
    RCObject& operator=(const RCObject&) { return *this; }
    virtual ~RCObject() = default;

    // Adds one reference. Returns the new count, or -1 when the object has already died (its
    // count fell to zero after it had been referenced); a dead object is never revived.
    int addRef() noexcept;

    // Drops one reference. Returns the new count; at zero the object is destroyed through
    // deleteThis() and 0 is returned, or -1 when the destruction threw (the exception does
    // not escape).
    int removeRef() noexcept;

    // Destroys the object once its count has reached zero; the default deletes it.
    virtual void deleteThis() { delete this; }

private:
    std::atomic<int> m_refCount{0};
    std::atomic<bool> m_everReferenced{false};
};

} // namespace corvane
