// Reads arbitrary bytes as a .kbm key mapping file, with the parse lines on, and looks up every
// modifier's row of the table it leaves.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dc/SDL/KeyMappingFile.h"

namespace {

void discard(void*, int, SDL_LogPriority, const char*) {}

const KeyMappingTable builtinTable{};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static const std::string path = "/tmp/dc_kbm_fuzzer." + std::to_string(getpid()) + ".kbm";
    SDL_LogSetOutputFunction(&discard, nullptr);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    KeyMappingFile file(builtinTable);
    file.setParseDiagnostics(size > 0 && (data[0] & 1) != 0);
    file.loadKeyMappingFile(path);
    for (unsigned int modifier = 0x10000; modifier <= 0x200000; modifier <<= 1)
        (void)file.GetToggleScanVKcode(modifier);
    std::remove(path.c_str());
    return 0;
}
