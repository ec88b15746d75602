// Surface drawing and text on a 1920 x 1080 32-bit picture against plain peers in the same run:
// an image-to-image source copy against memcpy, a screen scroll of 16 rows against memmove, 2x
// stretches both ways against a plain 16.16 nearest-pixel loop, 2000 opaque 8 x 16 glyphs against
// a loop that tests each glyph bit and writes the pixel, and a mono-brush pattern code through the
// pipeline beside DCCopyPixels alone. R is the peer's time over ours; after the table the ratios
// print as labelled lines.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dc/AbstractgfxBackingStore.h"
#include "dc/RIP/DCCopyPixels.h"
#include "dc/RIP/DCDrawSurface.h"
#include "dc/RIP/DCDrawText.h"
#include "dc/RIP/DCStretch.h"
#include "dc/RIP/RIPSession.h"
#include "dc/RIP/gfxFontClientRIP.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "bench/dc/SideBySide.h"

namespace {

constexpr long Width = 1920;
constexpr long Height = 1080;
constexpr double Pixels = static_cast<double>(Width * Height);

using Clock = BenchClock;

// Filled while the benchmarks run and read by main afterwards. The labels are the keys, so a label
// changed in a benchmark must be changed in main's list too, or its line silently disappears.
std::map<std::string, double> g_ratios;
std::map<std::string, std::string> g_extra;

// Records R under the label.
template <typename Ours, typename Peer>
void sideBySide(benchmark::State& state, const char* label, Ours ours, Peer peer)
{
    // Assigns rather than inserts: the library may call a benchmark several times with growing
    // iteration counts, and the last call's ratio is the one that stays. A ratio of 0.50 means
    // that ours took twice the peer's time.
    g_ratios[label] = timeSideBySide(state, ours, peer).ratio();
}

// A surface with reproducible random content, since the seed fixes it. The pixels pointer leads
// into the surface's own memory, so it must not be used after the Picture is gone.
struct Picture {
    gfxSurfaceRIP surface;
    uint32_t* pixels = nullptr;

    Picture(long width, long height, unsigned int seed, int depth = 32)
    {
        surface.createSurface(width, height, depth);
        unsigned int format;
        long stride;
        // The stride is received but not kept: the loop below and the benchmarks index the pixels
        // as width * height consecutive words, which relies on rows of exactly 4 * width bytes.
        pixels = reinterpret_cast<uint32_t*>(surface.getBits(&format, &stride));
        std::mt19937 random(seed);
        // Even at depth 1 one 32-bit word is written per pixel. The low random bit then picks
        // opaque white or opaque black, so the picture holds just these two values.
        for (long i = 0; i < width * height; ++i)
            pixels[i] = depth == 1 ? (random() & 1 ? 0xFFFFFFFF : 0xFF000000) : random();
    }
};

// A store of fixed size whose memory exists from construction on, so creating it has nothing to do
// and reports success. Refreshing shows nothing anywhere, which keeps display cost out of the
// scroll's time.
class ScreenStore : public AbstractgfxBackingStore {
public:
    bool createBackingStore(unsigned long, unsigned long, unsigned int, bool) override { return true; }
    bool hasBuffer() const override { return true; }
    unsigned int getWidth() const override { return Width; }
    unsigned int getHeight() const override { return Height; }
    uint32_t* getBits() override { return pixels.data(); }
    int refresh() override { return 0; }

    std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(Width * Height), 0xFF336699);
};

// Session 1 with a full-size store, for the screen copy.
class Screen : public IRIPSession, public IRIPSessionDirectory {
public:
    // The surface is given id 1 and made top-level first; then this object becomes the session
    // directory. The id must match the one findRIPSession answers to and the one the scroll
    // benchmark gives its graphics.
    Screen()
    {
        surface.init(1);
        surface.createTopLevelSurface();
        m_previous = SetRIPSessionDirectory(this);
    }
    // Puts the earlier directory back before the members are destroyed, so that no lookup can
    // reach a screen that no longer exists.
    ~Screen() override { SetRIPSessionDirectory(m_previous); }

    // The interface wants a mutable pointer from a const getter, hence the cast. The store stays
    // owned by this object, as does the surface that getTopLevelSurface returns.
    AbstractgfxBackingStore* getBackingStore() const override { return const_cast<ScreenStore*>(&store); }
    long GetVirtualDesktopOrgX() const override { return 0; }
    long GetVirtualDesktopOrgY() const override { return 0; }
    long getWidth() const override { return Width; }
    long getHeight() const override { return Height; }
    bool isLooseWindows() const override { return false; }
    void AddInvalidRect(const DCRect*) override {}
    AbstractgfxSurface* getTopLevelSurface() const override { return const_cast<gfxSurfaceRIP*>(&surface); }
    DCCaretMap* getCaretMap() const override { return nullptr; }
    AbstractDCObjectModel* getObjectModel() const override { return nullptr; }
    void getRootWinScreenRect(DCRect*) const override {}
    long getDisplayHeight() const override { return Height; }
    IRIPSession* findRIPSession(unsigned int id) override { return id == 1 ? this : nullptr; }

    ScreenStore store;
    gfxSurfaceRIP surface;

private:
    IRIPSessionDirectory* m_previous;
};

void BM_DrawSurfaceCopy(benchmark::State& state)
{
    Picture source(Width, Height, 1), dest(Width, Height, 2);
    // The peer writes to a buffer of its own and shares just the source with ours. Both sides move
    // 1920 * 1080 * 4 = 8294400 bytes.
    std::vector<uint32_t> copy(static_cast<size_t>(Width * Height));
    gfxGraphicsRIP graphics;
    sideBySide(
        state, "drawSurface SRCCOPY/memcpy 1920x1080",
        [&] { DCRIP_DrawSurface(&dest.surface, &graphics, 0, 0, Width, Height, 0, 0, Width, Height, &source.surface,
                                0, nullptr, 0); },
        [&] { std::memcpy(copy.data(), source.pixels, copy.size() * 4); });
}

void BM_ScrollAgainstMemmove(benchmark::State& state)
{
    // The screen comes first, so that session 1 can already be found through the directory when
    // the graphics object is initialised with that id. It is also destroyed last.
    Screen screen;
    gfxGraphicsRIP graphics;
    graphics.init(1);
    std::vector<uint32_t> peer(screen.store.pixels);
    // The null source surface makes this a copy within the screen. The peer moves rows 16 to 1079
    // up to row 0: 1064 * 1920 * 4 = 8171520 bytes from an address 122880 bytes higher. The ranges
    // overlap, so memcpy would not do.
    sideBySide(
        state, "scroll/memmove 1920x1080",
        [&] { DCRIP_DrawSurface(&screen.surface, &graphics, 0, 16, Width, Height - 16, 0, 0, Width, Height - 16,
                                nullptr, 0, nullptr, 0); },
        [&] { std::memmove(peer.data(), peer.data() + 16 * Width, static_cast<size_t>((Height - 16) * Width * 4)); });
}

// The plain nearest-pixel loop in 16.16 fixed point.
void plainStretch(const uint32_t* source, long sw, long sh, uint32_t* dest, long dw, long dh)
{
    // Source pixels per target pixel, times 65536. From 960 to 1920 the step is 32768, so x = 3
    // gives 98304 >> 16 = 1; from 1920 to 960 it is 131072 and x = 3 gives 6. The division rounds
    // down, so the index stays below sw. The target sizes must not be zero.
    const long stepX = (sw << 16) / dw;
    const long stepY = (sh << 16) / dh;
    for (long y = 0; y < dh; ++y) {
        const uint32_t* row = source + ((y * stepY) >> 16) * sw;
        for (long x = 0; x < dw; ++x)
            dest[y * dw + x] = row[(x * stepX) >> 16];
    }
}

void stretch(benchmark::State& state, long sw, long sh, long dw, long dh, const char* label)
{
    Picture source(sw, sh, 3);
    std::vector<uint32_t> peer(static_cast<size_t>(dw * dh));
    sideBySide(
        state, label,
        [&] {
            const DCBlockRef pixels{reinterpret_cast<const unsigned char*>(source.pixels), 4 * sw,
                                    gfxSurfaceRIP::PixelFormat, sw, sh};
            // The whole source is scaled to dw x dh. The resulting block is created and destroyed
            // inside the timed call, while the peer writes again and again into one buffer
            // allocated beforehand.
            DCBlock block = DCStretchPixels(pixels, DCScaledArea{0, 0, sw, sh, dw, dh});
            benchmark::DoNotOptimize(block.get());
        },
        [&] { plainStretch(source.pixels, sw, sh, peer.data(), dw, dh); });
}

void BM_StretchUp(benchmark::State& state) { stretch(state, Width / 2, Height / 2, Width, Height, "stretch up/plain loop"); }
void BM_StretchDown(benchmark::State& state) { stretch(state, Width, Height, Width / 2, Height / 2, "stretch down/plain loop"); }

void BM_Text(benchmark::State& state)
{
    // 2000 glyphs at 200 a row make 10 rows, an area of 1600 x 160 pixels in the top left corner
    // of the picture.
    constexpr int Glyphs = 2000, PerRow = 200;
    gfxFontClientRIP glyphs;
    glyphs.initializeGlyphCache(1024);
    std::vector<unsigned char> data;
    std::mt19937 random(4);
    std::vector<std::vector<unsigned char>> bitmaps(64);
    // Each glyph becomes one record in data: six 32-bit words, lowest byte first, then 16 rows of
    // four bytes, 24 + 64 = 88 bytes in all. The 64 records together take 5632 bytes.
    for (unsigned int id = 0; id < 64; ++id) {
        for (uint32_t v : {id, 8u, 16u, 12u, 0u, 8u})
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<unsigned char>(v >> (8 * i)));
        for (int row = 0; row < 16; ++row) {
            // One random byte is a row of eight pixels. The peer gets it bare through bitmaps, our
            // glyph data gets it padded to four bytes, so both sides draw the same shapes.
            const unsigned char bits = static_cast<unsigned char>(random());
            bitmaps[id].push_back(bits);
            data.insert(data.end(), {bits, 0, 0, 0});
        }
    }
    glyphs.setGlyphs(64, data.data(), data.size());
    std::vector<unsigned int> ids(Glyphs);
    std::vector<int> xs(Glyphs), ys(Glyphs);
    // Glyph 450, for example, has id 450 % 64 = 2, x = 50 * 8 = 400 and y = 2 * 16 + 12 = 44. The
    // y lies 12 rows below the cell's top row, where the peer starts; the same 12 stands in each
    // glyph record.
    for (int i = 0; i < Glyphs; ++i) {
        ids[static_cast<size_t>(i)] = static_cast<unsigned int>(i % 64);
        xs[static_cast<size_t>(i)] = (i % PerRow) * 8;
        ys[static_cast<size_t>(i)] = (i / PerRow) * 16 + 12;
    }
    // Right and bottom are inclusive, so the rectangle ends at 1599, 159.
    const DCRect rect{0, 0, PerRow * 8 - 1, (Glyphs / PerRow) * 16 - 1};
    Picture target(Width, Height, 5);
    std::vector<uint32_t> peer(static_cast<size_t>(Width * Height));
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0x000000);
    graphics.setBackgroundColor(0xFFFFFF);
    // sideBySide keeps just the ratio, so our side's time is summed here a second time for the
    // glyph rate.
    Clock::duration ours{};
    sideBySide(
        state, "text/plain loop",
        [&] {
            const auto start = Clock::now();
            DCRIP_DrawText(&target.surface, &graphics, &glyphs, ids.size(), ids.data(), 0, nullptr, xs.size(),
                           xs.data(), ys.size(), ys.data(), &rect);
            ours += Clock::now() - start;
        },
        [&] {
            for (int i = 0; i < Glyphs; ++i) {
                const auto& bitmap = bitmaps[static_cast<size_t>(i % 64)];
                uint32_t* origin = peer.data() + (i / PerRow) * 16 * Width + (i % PerRow) * 8;
                // Bit 7 is the leftmost pixel: a row of 0xA0 gives black, white, black and five
                // white ones. Clear bits are written too, because the text is opaque.
                for (int row = 0; row < 16; ++row)
                    for (int bit = 0; bit < 8; ++bit)
                        origin[row * Width + bit] = (bitmap[static_cast<size_t>(row)] >> (7 - bit) & 1) != 0
                                                        ? 0xFF000000
                                                        : 0xFFFFFFFF;
            }
        });
    const double perSecond = Glyphs * static_cast<double>(state.iterations()) / seconds(ours);
    state.counters["glyphs/s"] = perSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f M glyphs/s", perSecond / 1e6);
    g_extra["text 2000 opaque 8x16 glyphs"] = text;
}

// 0xF00021 (pattern copy) with a mono brush through DCRIP_DrawSurface, and DCCopyPixels alone on a
// ready pattern block.
void BM_MonoBrush(benchmark::State& state)
{
    Picture brush(8, 8, 6, 1), dest(Width, Height, 7), block(Width, Height, 8);
    gfxGraphicsRIP graphics;
    // The graphics object is given the address of the brush's surface. The brush is declared
    // earlier and so outlives it.
    graphics.setPattern(&brush.surface);
    graphics.setTernaryRasterMode(0xF00021);
    const DCRect whole{0, 0, Width - 1, Height - 1};
    Clock::duration pipeline{}, bare{};
    // Timed by hand, because neither side is a peer of the other and two rates are wanted instead
    // of a ratio. The reading in the middle ends the first span and starts the second; both sides
    // write to the same target.
    for (auto _ : state) {
        const auto start = Clock::now();
        DCRIP_DrawSurface(&dest.surface, &graphics, 0, 0, Width, Height, 0, 0, Width, Height, nullptr, 0, nullptr, 0);
        const auto middle = Clock::now();
        // The source block is empty and its rectangle null, since this code's result depends on
        // the pattern alone. The pattern is already 32-bit and full size, so no brush has to be
        // expanded here.
        DCCopyPixels(DCBlockRef{}, nullptr,
                     DCMutableBlockRef{reinterpret_cast<unsigned char*>(dest.pixels), 4 * Width,
                                       gfxSurfaceRIP::PixelFormat, Width, Height},
                     &whole,
                     DCBlockRef{reinterpret_cast<const unsigned char*>(block.pixels), 4 * Width,
                                gfxSurfaceRIP::PixelFormat, Width, Height},
                     &whole, 0xF00021);
        pipeline += middle - start;
        bare += Clock::now() - middle;
        benchmark::ClobberMemory();
    }
    // Pixels drawn by each side over all iterations. A side that needs 1 ms per picture comes out
    // at 2.07 Gpix/s.
    const double n = Pixels * static_cast<double>(state.iterations());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f Gpix/s through the pipeline, %.2f Gpix/s DCCopyPixels alone",
                  n / seconds(pipeline) / 1e9, n / seconds(bare) / 1e9);
    g_extra["mono brush 0xF00021 1920x1080"] = text;
}

BENCHMARK(BM_DrawSurfaceCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScrollAgainstMemmove)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StretchUp)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StretchDown)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MonoBrush)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    // Labels print in this fixed order, whatever the map's own order. A benchmark left out by a
    // command-line filter has no entry; find skips it where operator[] would add a ratio of 0.
    for (const char* label : {"drawSurface SRCCOPY/memcpy 1920x1080", "scroll/memmove 1920x1080",
                              "stretch up/plain loop", "stretch down/plain loop", "text/plain loop"})
        if (auto it = g_ratios.find(label); it != g_ratios.end())
            std::printf("%s: %.2f (goal >= 0.50)\n", label, it->second);
    for (const auto& [label, text] : g_extra)
        std::printf("%s: %s\n", label.c_str(), text.c_str());
    benchmark::Shutdown();
    return 0;
}
