#include "Streams/StringAllocator.h"

#include <cstddef>
#include <new>

wchar_t* StringAllocator::alloc(int n)
{
    if (n < 0)
        return nullptr;
    return new (std::nothrow) wchar_t[static_cast<std::size_t>(n)];
}

void StringAllocator::release(wchar_t* s)
{
    delete[] s;
}
