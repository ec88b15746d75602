#include "platform/pasteboard/PictureFiles.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <cstring>
#include <memory>

namespace {

bool wellFormed(PasteboardImage const& image)
{
    return image.width > 0 && image.height > 0 &&
           static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) <= MaxPicturePixels &&
           image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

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
    png.image.format = PNG_FORMAT_RGBA;
    PasteboardImage image;
    image.width = static_cast<int>(png.image.width);
    image.height = static_cast<int>(png.image.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png.image));
    if (!png_image_finish_read(&png.image, nullptr, image.rgba.data(), 0, nullptr))
        return std::nullopt;
    return image;
}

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
    if (file.empty() || file.size() > 0x7FFFFFFF)
        return std::nullopt;
    SDL_RWops* in = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (in == nullptr)
        return std::nullopt;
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
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y), pixels + static_cast<std::size_t>(y) * rgba->pitch, row);
    return image;
}
