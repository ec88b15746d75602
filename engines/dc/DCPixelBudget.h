#pragma once
// The host-made pixel memory of one display session against its bound (DCLimits.h): the backing
// store, the surfaces, the cached surface definitions, the cursor pictures and the glyphs each
// hold a share, named by kind and host id. Main thread only.

#include <map>
#include <utility>

class DCPixelBudget {
public:
    enum class Kind { Store, Surface, CachedSurface, Cursor, Glyphs };

    // Whether the share (kind, id) may hold bytes in place of what it holds: the session's total
    // stays within its bound. admit throws std::length_error where it may not. Neither changes
    // anything.
    bool admits(Kind kind, unsigned long id, unsigned long long bytes) const;
    void admit(Kind kind, unsigned long id, unsigned long long bytes) const;
    // The share (kind, id) holds bytes from now on; 0 drops it.
    void hold(Kind kind, unsigned long id, unsigned long long bytes);
    // Drops every share of the kind.
    void forget(Kind kind);
    unsigned long long total() const { return m_total; }

    // The bytes of a width x height block of 32-bit pixels (absolute sizes; the largest value
    // where they do not fit).
    static unsigned long long pixelBytes(long width, long height);

private:
    std::map<std::pair<Kind, unsigned long>, unsigned long long> m_shares;
    unsigned long long m_total = 0;
};
