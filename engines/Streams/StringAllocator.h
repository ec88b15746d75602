#pragma once
// Allocator of the wide-character arrays that readUTF hands out, so that every caller frees
// them the same way.

class StringAllocator {
public:
    // n units, or null when they cannot be allocated.
    static wchar_t* alloc(int n);
    // Frees an array from alloc; null is ignored.
    static void release(wchar_t* s);
};
