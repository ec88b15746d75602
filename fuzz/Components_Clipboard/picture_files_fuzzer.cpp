// Feeds arbitrary bytes to the decoders of the picture files that other programs put on the
// desktop's clipboard (BMP and PNG).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pasteboard/PictureFiles.h"

namespace {

void check(std::optional<PasteboardImage> const& image)
{
    if (image && (static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height) > MaxPicturePixels ||
                  image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<std::uint8_t> file(data, data + size);
    check(decodeBmp(file));
    check(decodePng(file));
    return 0;
}
