// Decompresses arbitrary bytes as LZW image data into an output area whose size the first byte
// chooses.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dc/RIP/gfxLZWDeCmp.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<unsigned char> output(static_cast<size_t>(data[0]) * 64);
    gfxLZWDeCmp decoder;
    decoder.giBitmapDecompressLZW1(data + 1, size - 1, output.data(), output.size());
    return 0;
}
