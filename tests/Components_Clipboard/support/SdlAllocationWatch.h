#pragma once
// Records the largest block that SDL asks its allocator for while the watch lives: SDL's
// allocations go through the watch to the allocator that was there before, which gets its
// functions back when the watch ends. One watch at a time.

#include <cstddef>

class SdlAllocationWatch {
public:
    SdlAllocationWatch();
    ~SdlAllocationWatch();
    SdlAllocationWatch(SdlAllocationWatch const&) = delete;
    SdlAllocationWatch& operator=(SdlAllocationWatch const&) = delete;

    // The largest block asked for since the watch began, in bytes.
    std::size_t largest() const;
};
