/*
 * Sends every clock read through one replaceable pointer, so a newly installed source takes effect
 * at the next DCTickCount.
 */
#include "dc/DCTickSource.h"

#include "jutl/LookAlikes.h"

namespace {
DCTickFunction g_source = nullptr;  // main thread only
}

DCTickFunction SetDCTickSource(DCTickFunction source)
{
    DCTickFunction previous = g_source;
    g_source = source;
    return previous;
}

unsigned long long DCTickCount()
{
    return g_source != nullptr ? g_source() : GetTickCount();
}
