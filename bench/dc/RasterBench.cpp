// The raster core on a 1920 x 1080 32-bit picture against its limits in the same run: a solid
// fill against memset of the same buffer, the source copy against memcpy, ternary codes in
// pixels per second, and the decoding of a screen-like 8-bit picture (RLE8 and LZW, made by
// tests/dc/make_images.py --bench) against a memcpy of its 32-bit output. Each iteration times
// both sides; R is the peer's time over ours. After the table the ratios print as labelled lines.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dc/RIP/DCCopyPixels.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/gfxColorMap.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "bench/dc/SideBySide.h"

namespace {

constexpr long Width = 1920;
constexpr long Height = 1080;
constexpr double Pixels = static_cast<double>(Width * Height);

using Clock = BenchClock;

// A full-size image with random pixels.
struct Picture {
    // Owns the memory that bits points into, so bits and each block made from it last only as long
    // as the Picture.
    gfxSurfaceRIP surface;
    unsigned char* bits = nullptr;
    long stride = 0;

    explicit Picture(unsigned int seed)
    {
        surface.createSurface(Width, Height, 32);
        unsigned int format;
        bits = surface.getBits(&format, &stride);
        std::mt19937 random(seed);
        // Runs over stride * Height bytes, so any padding at the row ends is filled too. The words
        // go in through memcpy because the buffer is typed as bytes.
        for (long i = 0; i < stride * Height; i += 4) {
            const uint32_t word = random();
            std::memcpy(bits + i, &word, 4);
        }
    }

    // A view of the whole picture without ownership. It is mutable even from a const Picture, and
    // serves as source, pattern and target alike.
    DCMutableBlockRef block() const
    {
        return DCMutableBlockRef{bits, stride, gfxSurfaceRIP::PixelFormat, Width, Height};
    }
};

// Right and bottom are inclusive: 1919 and 1079 cover the full picture.
const DCRect Whole{0, 0, Width - 1, Height - 1};

std::map<std::string, double> g_ratios;
// Rates in Gpix/s by label. main prints whatever is in here, in the order of the labels, while it
// asks for the ratios one by one.
std::map<std::string, double> g_rates;

// Times ours and the peer alternately; records R = peer / ours under the label.
// Records R under the label, and our rate.
template <typename Ours, typename Peer>
void sideBySide(benchmark::State& state, const char* label, Ours ours, Peer peer)
{
    const SideBySideTimes times = timeSideBySide(state, ours, peer);
    // One call of ours counts as a full picture of 2073600 pixels, so 1 ms per call gives 2.07
    // Gpix/s.
    state.counters["ours_Gpix/s"] = Pixels * static_cast<double>(state.iterations()) / times.ours / 1e9;
    g_ratios[label] = times.ratio();
}

void BM_FillAgainstMemset(benchmark::State& state)
{
    Picture target(1);
    gfxGraphicsRIP graphics;
    graphics.setForegroundColor(0x336699);
    sideBySide(
        state, "fill/memset 1920x1080",
        [&] { DCRIP_FillRectangle(&target.surface, &graphics, 0, 0, Width - 1, Height - 1); },
        [&] {
            // memset repeats a single byte and cannot write the fill colour, so it uses a value of
            // its own. It works on the same buffer as the fill, which makes the memory cost
            // comparable.
            std::memset(target.bits, 0x5A, static_cast<size_t>(target.stride * Height));
            benchmark::ClobberMemory();
        });
}

void BM_SourceCopyAgainstMemcpy(benchmark::State& state)
{
    Picture source(2), target(3);
    sideBySide(
        state, "SRCCOPY/memcpy 1920x1080",
        [&] {
            // A source copy needs no pattern, so the pattern block is empty and its rectangle
            // null.
            DCCopyPixels(source.block(), &Whole, target.block(), &Whole, DCBlockRef{}, nullptr, 0xCC0020);
        },
        [&] {
            std::memcpy(target.bits, source.bits, static_cast<size_t>(source.stride * Height));
            benchmark::ClobberMemory();
        });
}

// Runs the benchmark's whole iteration loop itself, so it can be called just once per state. The
// memory barrier after each copy lies outside the timed span.
double ternaryRate(benchmark::State& state, unsigned int code, Picture& source, Picture& pattern, Picture& target)
{
    Clock::duration time{};
    for (auto _ : state) {
        const auto start = Clock::now();
        DCCopyPixels(source.block(), &Whole, target.block(), &Whole, pattern.block(), &Whole, code);
        time += Clock::now() - start;
        benchmark::ClobberMemory();
    }
    return Pixels * static_cast<double>(state.iterations()) / seconds(time) / 1e9;
}

void BM_Ternary(benchmark::State& state)
{
    Picture source(4), pattern(5), target(6);
    const double rate = ternaryRate(state, 0xB8074A, source, pattern, target);
    state.counters["Gpix/s"] = rate;
    // main looks for the code's text in this key to decide whether to print the goal, so the two
    // must stay in step.
    g_rates["ternary 0xB8074A 1920x1080"] = rate;
}

// Every index once per iteration; the rate is the mean of the 256 codes' rates.
void BM_TernaryAllCodes(benchmark::State& state)
{
    Picture source(7), pattern(8), target(9);
    // One running total per code, all starting at zero.
    std::vector<Clock::duration> times(256);
    for (auto _ : state)
        for (unsigned int index = 0; index < 256; ++index) {
            const auto start = Clock::now();
            // The index goes into bits 16 to 23 and the lower 16 bits stay zero: index 0xB8 is
            // passed as 0xB80000, where the single-code benchmark passes 0xB8074A.
            DCCopyPixels(source.block(), &Whole, target.block(), &Whole, pattern.block(), &Whole, index << 16);
            times[index] += Clock::now() - start;
            benchmark::ClobberMemory();
        }
    // Averages rates, not times, so fast codes weigh more than in a pooled figure: two codes at 1
    // and 3 Gpix/s average 2.0, while their pixels over their summed time would give 1.5.
    double sum = 0;
    for (const auto& t : times)
        sum += Pixels * static_cast<double>(state.iterations()) / seconds(t) / 1e9;
    state.counters["mean_Gpix/s"] = sum / 256;
    g_rates["ternary mean of 256 codes 1920x1080"] = sum / 256;
}

// A file that cannot be opened yields an empty vector, not an error; the caller has to check.
// DC_BENCH_DATA must be a string literal defined by the build.
std::vector<unsigned char> load(const char* name)
{
    std::ifstream in(std::string(DC_BENCH_DATA) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void decoding(benchmark::State& state, const char* file, int compression, const char* label)
{
    const auto data = load(file);
    const auto colors = load("screen.pal");
    // The palette must be exactly 256 entries of four bytes. Leaving here records no ratio, so
    // main prints no line for this label.
    if (data.empty() || colors.size() != 1024) {
        state.SkipWithError("bench/data is missing; make it with tests/dc/make_images.py --bench bench/data");
        return;
    }
    gfxColorMap map;
    map.setColors(256, reinterpret_cast<const unsigned int*>(colors.data()), 0);
    std::vector<unsigned char> copy(static_cast<size_t>(Width * Height * 4));
    std::vector<unsigned char> peerCopy(copy.size());
    sideBySide(
        state, label,
        [&] {
            // A new surface for each call, so that every iteration decodes again. Its creation and
            // destruction count towards our time.
            gfxSurfaceRIP surface;
            surface.createDefinedSurface(Width, Height, data.size(), 8, compression, &map, data.data());
            unsigned int format;
            long stride;
            // Reads 16 bytes of the decoded picture, enough to use the result without adding a
            // full copy to our time. The peer below copies all 8294400 bytes.
            std::memcpy(copy.data(), surface.getBits(&format, &stride), 16);
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(peerCopy.data(), copy.data(), copy.size());
            benchmark::ClobberMemory();
        });
}

void BM_DecodeRLE8(benchmark::State& state) { decoding(state, "screen.rle8", 2, "RLE8 decoding"); }
void BM_DecodeLZW(benchmark::State& state) { decoding(state, "screen.lzw", 4, "LZW decoding"); }

BENCHMARK(BM_FillAgainstMemset)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SourceCopyAgainstMemcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Ternary)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// A fixed count, since one iteration is already 256 full pictures; three make 768 copies.
BENCHMARK(BM_TernaryAllCodes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeRLE8)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeLZW)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    // Prints nothing for a label without a ratio, as after a filtered or skipped benchmark.
    auto ratio = [](const char* label, double goal, const char* suffix) {
        if (auto it = g_ratios.find(label); it != g_ratios.end())
            std::printf("%s: %.2f%s (goal >= %.2f)\n", label, it->second, suffix, goal);
    };
    ratio("fill/memset 1920x1080", 0.50, "");
    ratio("SRCCOPY/memcpy 1920x1080", 0.50, "");
    for (const auto& [label, rate] : g_rates)
        std::printf("%s: %.2f Gpix/s%s\n", label.c_str(), rate,
                    label.find("0xB8074A") != std::string::npos ? " (goal >= 2.00)" : "");
    // Decoding does far more than copy, hence the low goals: 0.12 allows about 8.3 times the
    // memcpy's time, 0.05 allows 20 times.
    ratio("RLE8 decoding", 0.12, " of memcpy");
    ratio("LZW decoding", 0.05, " of memcpy");
    benchmark::Shutdown();
    return 0;
}
