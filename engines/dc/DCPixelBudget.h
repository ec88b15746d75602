#pragma once
// The host-made pixel memory of one display session against its bound (DCLimits.h): the backing
// store, the surfaces, the cached surface definitions, the cursor pictures and the glyphs each
// hold a share, named by kind and host id. The shares of all sessions together also stay within
// the process's bound, since a host can open one session per id. Main thread only; the process's
// count is atomic only so that a session torn down elsewhere leaves it whole.

#include <map>
#include <utility>

class DCPixelBudget {
public:
    enum class Kind { Store, Surface, CachedSurface, Cursor, Glyphs };

    DCPixelBudget() = default;
    // Gives every share back to the process.
    ~DCPixelBudget();
    DCPixelBudget(const DCPixelBudget&) = delete;
    DCPixelBudget& operator=(const DCPixelBudget&) = delete;

    // Whether the share (kind, id) may hold bytes in place of what it holds: the session's total
    // stays within its bound and the process's total within the process's. admit throws
    // std::length_error where it may not. Neither changes anything.
    bool admits(Kind kind, unsigned long id, unsigned long long bytes) const;
    void admit(Kind kind, unsigned long id, unsigned long long bytes) const;
    // The share (kind, id) holds bytes from now on; 0 drops it.
    void hold(Kind kind, unsigned long id, unsigned long long bytes);
    // Drops every share of the kind; clear drops them all.
    void forget(Kind kind);
    void clear();
    unsigned long long total() const { return m_total; }

    // What the shares of every session of the process hold together, and the bound on it:
    // DCMaxProcessPixelBytes unless replaced (tests replace it to reach it with little memory).
    static unsigned long long processTotal();
    static void setProcessBound(unsigned long long bytes);

    // The bytes of a width x height block of 32-bit pixels (absolute sizes; the largest value
    // where they do not fit).
    static unsigned long long pixelBytes(long width, long height);

private:
    using Shares = std::map<std::pair<Kind, unsigned long>, unsigned long long>;
    // Drops the share at the position; returns the one after it.
    Shares::iterator drop(Shares::iterator share);

    Shares m_shares;
    unsigned long long m_total = 0;
};
