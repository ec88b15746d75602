// Feeds arbitrary bytes to the decoders of the picture files that other programs put on the
// desktop's clipboard (BMP and PNG).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pasteboard/PictureFiles.h"

namespace {

// A decoded picture is within the bound, and its pixels are all there.
void check(std::optional<PasteboardImage> const& image)
{
    if (!image)
        return;
    std::uint64_t const pixels = static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height);
    if (pixels > MaxPicturePixels || image->rgba.size() != pixels * 4)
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
