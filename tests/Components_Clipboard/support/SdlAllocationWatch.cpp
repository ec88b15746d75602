#include "tests/Components_Clipboard/support/SdlAllocationWatch.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace {

// The allocator that the watch passes every call on to; blocks made before or after the watch
// are made and freed by it alike.
SDL_malloc_func g_malloc = nullptr;
SDL_calloc_func g_calloc = nullptr;
SDL_realloc_func g_realloc = nullptr;
SDL_free_func g_free = nullptr;
std::atomic<std::size_t> g_largest{0};

void note(std::size_t bytes)
{
    std::size_t seen = g_largest.load();
    while (bytes > seen && !g_largest.compare_exchange_weak(seen, bytes)) {
    }
}

void* watchedMalloc(std::size_t size)
{
    note(size);
    return g_malloc(size);
}

void* watchedCalloc(std::size_t count, std::size_t size)
{
    note(count * size);
    return g_calloc(count, size);
}

void* watchedRealloc(void* block, std::size_t size)
{
    note(size);
    return g_realloc(block, size);
}

void watchedFree(void* block)
{
    g_free(block);
}

} // namespace

SdlAllocationWatch::SdlAllocationWatch()
{
    SDL_GetMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
    g_largest = 0;
    SDL_SetMemoryFunctions(watchedMalloc, watchedCalloc, watchedRealloc, watchedFree);
}

SdlAllocationWatch::~SdlAllocationWatch()
{
    SDL_SetMemoryFunctions(g_malloc, g_calloc, g_realloc, g_free);
}

std::size_t SdlAllocationWatch::largest() const
{
    return g_largest.load();
}
