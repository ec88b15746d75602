/*
 * Turns pictures into PNG and BMP files in memory and back. The encoders take only a picture whose
 * bytes match its size; the decoders judge the size a file's header states before making room for
 * the pixels, and hand out RGBA rows without padding. PNG goes through libpng's begin, check and
 * finish steps, while a BMP's headers are parsed here before SDL sees them. A failing step gives
 * an empty file or no picture, not a partial one.
 */
#include "platform/pasteboard/PictureFiles.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <cstring>
#include <memory>

namespace {

// Gates both encoders, which hand the bytes to libraries that rely on the stated size: a 2 by 3
// picture must bring exactly 24 bytes. The sign checks come first, since a negative int cast to an
// unsigned type would turn huge.
bool wellFormed(PasteboardImage const& image)
{
    return image.width > 0 && image.height > 0 &&
           static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) <= MaxPicturePixels &&
           image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

// Bounding both sides first keeps the product below 2^62, so it cannot wrap, and lets callers cast
// the sides to int. 8192 by 8192 is exactly the bound and passes; 8192 by 8193 does not.
bool acceptableSize(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF && width * height <= MaxPicturePixels;
}

// libpng's simplified API; the control block it allocates is freed on every path.
struct PngImage {
    png_image image{};
    PngImage()
    {
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage()
    {
        png_image_free(&image);
    }
    PngImage(PngImage const&) = delete;
    PngImage& operator=(PngImage const&) = delete;
};

// Starts at the highest byte and works down: the bytes 36 01 (hex) give 0x01, then 0x0136, which
// is 310. The caller must have checked that the bytes lie within the file.
std::uint32_t littleEndian(std::vector<std::uint8_t> const& file, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | file[at + static_cast<std::size_t>(i)];
    return value;
}

// Whether the BMP's headers describe a picture that the decoder may make: a header SDL reads, a
// depth it reads, a size within the bound, and, for rows stored as they stand, a file that holds
// them all. Checked before SDL sees the file, since SDL makes the whole surface first.
bool acceptableBmpHeaders(std::vector<std::uint8_t> const& file)
{
    constexpr std::size_t FileHeader = 14;
    constexpr std::uint32_t CoreHeader = 12;
    constexpr std::uint32_t InfoHeader = 40;
    // Eighteen bytes reach the end of the header size field at offset 14; the check after it puts
    // the fixed offsets read below inside the file.
    if (file.size() < FileHeader + 4 || file[0] != 'B' || file[1] != 'M')
        return false;
    std::uint32_t const headerSize = littleEndian(file, FileHeader, 4);
    if ((headerSize != CoreHeader && headerSize < InfoHeader) || file.size() - FileHeader < headerSize)
        return false;
    // Wide enough to negate a height of -2147483648, which the size check then refuses.
    std::int64_t width;
    std::int64_t height;
    std::uint32_t depth;
    std::uint32_t compression = 0;
    if (headerSize == CoreHeader) {
        width = littleEndian(file, 18, 2);
        height = littleEndian(file, 20, 2);
        depth = littleEndian(file, 24, 2);
    } else {
        width = static_cast<std::int32_t>(littleEndian(file, 18, 4));
        height = static_cast<std::int32_t>(littleEndian(file, 22, 4));
        depth = littleEndian(file, 28, 2);
        compression = littleEndian(file, 30, 4);
    }
    // A negative height stores the rows top-down.
    height = height < 0 ? -height : height;
    if (width < 0 || !acceptableSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return false;
    switch (depth) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return false;
    }
    // Run-length coded rows may end early; rows as they stand (with or without bit masks) must
    // all be there, each padded to four bytes.
    constexpr std::uint32_t Plain = 0;
    constexpr std::uint32_t BitFields = 3;
    if (compression != Plain && compression != BitFields)
        return true;
    // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    std::uint64_t const rowBytes = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
    std::uint64_t const pixelsAt = littleEndian(file, 10, 4) != 0 ? littleEndian(file, 10, 4) : FileHeader + headerSize;
    // The offset is compared first, so the subtraction cannot wrap below zero.
    return pixelsAt <= file.size() && rowBytes * static_cast<std::uint64_t>(height) <= file.size() - pixelsAt;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

} // namespace

std::vector<std::uint8_t> encodePng(PasteboardImage const& image)
{
    if (!wellFormed(image))
        return {};
    PngImage png;
    png.image.width = static_cast<png_uint_32>(image.width);
    png.image.height = static_cast<png_uint_32>(image.height);
    png.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size; the second call writes. A row stride of 0
    // means rows packed without gaps.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
        return {};
    std::vector<std::uint8_t> file(size);
    if (!png_image_write_to_memory(&png.image, file.data(), &size, 0, image.rgba.data(), 0, nullptr))
        return {};
    file.resize(size);
    return file;
}

std::optional<PasteboardImage> decodePng(std::vector<std::uint8_t> const& file)
{
    PngImage png;
    if (file.empty() || !png_image_begin_read_from_memory(&png.image, file.data(), file.size()))
        return std::nullopt;
    if (!acceptableSize(png.image.width, png.image.height))
        return std::nullopt;
    // Set before the buffer is sized, as PNG_IMAGE_SIZE depends on the format.
    png.image.format = PNG_FORMAT_RGBA;
    PasteboardImage image;
    image.width = static_cast<int>(png.image.width);
    image.height = static_cast<int>(png.image.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png.image));
    if (!png_image_finish_read(&png.image, nullptr, image.rgba.data(), 0, nullptr))
        return std::nullopt;
    return image;
}

// The surface borrows the picture's bytes without copying them, and the stream writes straight
// into the vector, which must not be resized until the stream is closed.
std::vector<std::uint8_t> encodeBmp(PasteboardImage const& image)
{
    if (!wellFormed(image))
        return {};
    // SDL writes a 32-bit surface with alpha as a BMP with a version 4 header and bit masks.
    Surface surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                       image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface)
        return {};
    // The file's size is known beforehand: the headers and the rows.
    std::size_t const maximum = 256 + image.rgba.size();
    std::vector<std::uint8_t> file(maximum);
    SDL_RWops* out = SDL_RWFromMem(file.data(), static_cast<int>(file.size()));
    if (out == nullptr)
        return {};
    // The 0 keeps SDL from closing the stream, whose position afterwards is the file's length.
    if (SDL_SaveBMP_RW(surface.get(), out, 0) != 0) {
        SDL_RWclose(out);
        return {};
    }
    Sint64 written = SDL_RWtell(out);
    SDL_RWclose(out);
    if (written <= 0)
        return {};
    file.resize(static_cast<std::size_t>(written));
    return file;
}

std::optional<PasteboardImage> decodeBmp(std::vector<std::uint8_t> const& file)
{
    if (file.size() > 0x7FFFFFFF || !acceptableBmpHeaders(file))
        return std::nullopt;
    SDL_RWops* in = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (in == nullptr)
        return std::nullopt;
    // The 1 has SDL close the stream, on failure too.
    Surface loaded(SDL_LoadBMP_RW(in, 1));
    if (!loaded || !acceptableSize(static_cast<std::uint64_t>(loaded->w), static_cast<std::uint64_t>(loaded->h)))
        return std::nullopt;
    Surface rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        return std::nullopt;
    PasteboardImage image;
    image.width = rgba->w;
    image.height = rgba->h;
    std::size_t const row = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(image.height));
    auto const* pixels = static_cast<std::uint8_t const*>(rgba->pixels);
    // SDL may pad its rows (pitch) while the picture's are packed, so they are copied one at a
    // time.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y), pixels + static_cast<std::size_t>(y) * rgba->pitch, row);
    return image;
}
