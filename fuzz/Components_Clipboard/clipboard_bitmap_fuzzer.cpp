// Feeds arbitrary bytes to the decoder of the host's clipboard bitmaps.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Components/Clipboard/ClipboardBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<unsigned char> dib(data, data + size);
    PasteboardImage image;
    if (clipboard::Clipboard_DIBToIMG(dib, image) &&
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        __builtin_trap();
    return 0;
}
