// A host peer writes 256 MB through the file component over the in-memory channel pair
// (request 52 in 64 KB and in 4 KB pieces) and reads it back (request 51); beside it, in the
// same run, a plain write()/read() loop moves the same pieces through a file in the same
// directory, opened alike. The peer puts each request's bytes straight into the client's inbox
// and drops the reply's payload uncopied, so that the time is the client's. The counter ratio is
// the median over the pass pairs of the plain loop's time over the component's (goal: at least
// 0.7 at 64 KB). After the table it prints the ratios as labelled lines.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Components/File/LinuxDriveMap.h"
#include "jutl/ProcessLocale.h"
#include "tests/Components_File/support/FileHostPeer.h"
#include "tests/Components_File/support/FileTransferPeer.h"
#include "bench/support/PairedPasses.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t TotalBytes = 256LL * 1024 * 1024;
constexpr unsigned int RW = 0x03, OpenAlways = 8;
constexpr int InboxReadLimit = 1 << 20;

// The directory both sides write into: C: and the root drive lie in it.
struct BenchDirectory {
    BenchDirectory()
    {
        char pattern[] = "/var/tmp/file_throughput_bench.XXXXXX";
        path = mkdtemp(pattern);
        drives = std::make_unique<LinuxDriveMap>(LinuxDriveMap::Sources{path.c_str(), nullptr, path.c_str()});
    }
    ~BenchDirectory() { fs::remove_all(path); }

    std::string path;
    std::unique_ptr<LinuxDriveMap> drives;
};

BenchDirectory& directory()
{
    static BenchDirectory bench;
    return bench;
}

std::map<std::string, double> g_ratios;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Writes (or reads back) TotalBytes in pieces through the component; its time.
// Writes (or reads back) TotalBytes in pieces through the component; its time, none when a
// reply was not the whole transfer.
std::optional<Clock::duration> throughComponent(FileHostPeer& peer, int piece, bool writing,
                                                std::vector<unsigned char>& data)
{
    std::optional<int64_t> handle = peer.open(L"C:\\component.bin", RW, 0, OpenAlways);
    if (!handle)
        return std::nullopt;
    bool whole = true;
    Clock::duration spent{};
    {
        FileTransferPeer transfers(peer);
        Clock::time_point start = Clock::now();
        for (int64_t at = 0; at < TotalBytes; at += piece) {
            int moved = writing ? transfers.write(*handle, at, data.data(), piece)
                                : transfers.read(*handle, at, piece);
            whole = whole && moved == piece;
        }
        spent = Clock::now() - start;
    }
    peer.close(*handle);
    if (!whole)
        return std::nullopt;
    return spent;
}

// The same pieces with plain write() and read() on a file in the same directory, opened as the
// component opens its file for read and write access, "open always": the file stays as it is, so
// a write overwrites blocks already there on both sides.
Clock::duration throughSystemCalls(int piece, bool writing, std::vector<unsigned char>& data)
{
    std::string path = directory().path + "/plain.bin";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    Clock::time_point start = Clock::now();
    for (int64_t at = 0; at < TotalBytes; at += piece) {
        ssize_t n = writing ? ::write(fd, data.data(), static_cast<size_t>(piece))
                            : ::read(fd, data.data(), static_cast<size_t>(piece));
        benchmark::DoNotOptimize(n);
    }
    Clock::duration spent = Clock::now() - start;
    ::close(fd);
    return spent;
}

// Writes the file's dirty pages to disk, untimed, so that each timed pass starts alike: the
// kernel throttles whoever writes once enough dirty pages pile up, and that would fall on one
// side or the other by chance.
void settle(char const* name)
{
    std::string path = directory().path + "/" + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
}

void transfer(benchmark::State& state, int piece, bool writing, char const* label)
{
    std::vector<unsigned char> data(static_cast<size_t>(piece));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    // Reads of the channel take what has arrived, as a socket's do, not test-sized pieces.
    FileHostPeer peer(*directory().drives, InboxReadLimit);
    if (!writing) {
        throughComponent(peer, piece, true, data);
        throughSystemCalls(piece, true, data);
    }
    Clock::duration ours{};
    Clock::duration plain{};
    // Each pass pair gives a ratio; their median is the figure, so that a pass that other work
    // on the machine's disk slowed does not decide it.
    std::vector<double> ratios;
    settle("component.bin");
    settle("plain.bin");
    for (auto _ : state) {
        std::optional<Clock::duration> transferred = throughComponent(peer, piece, writing, data);
        if (!transferred) {
            state.SkipWithError("a reply was not the whole transfer");
            return;
        }
        Clock::duration component = *transferred;
        settle("component.bin");
        Clock::duration loop = throughSystemCalls(piece, writing, data);
        settle("plain.bin");
        ours += component;
        plain += loop;
        ratios.push_back(seconds(loop) / seconds(component));
    }
    double bytes = static_cast<double>(state.iterations()) * static_cast<double>(TotalBytes);
    state.counters["component_MB/s"] = bytes / seconds(ours) / 1e6;
    state.counters["plain_MB/s"] = bytes / seconds(plain) / 1e6;
    state.counters["ratio"] = medianOf(ratios);
    g_ratios[label] = medianOf(ratios);
}

void BM_Write64KB(benchmark::State& state)
{
    transfer(state, 65536, true, "write 64 KB");
}

void BM_Write4KB(benchmark::State& state)
{
    transfer(state, 4096, true, "write 4 KB");
}

void BM_Read64KB(benchmark::State& state)
{
    transfer(state, 65536, false, "read 64 KB");
}

void BM_Read4KB(benchmark::State& state)
{
    transfer(state, 4096, false, "read 4 KB");
}

// Pass pairs per figure: reads are short and vary more between passes.
BENCHMARK(BM_Write64KB)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Write4KB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read64KB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Read4KB)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv)
{
    UTL_InitProcessLocale();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    for (auto const& [label, ratio] : g_ratios)
        std::printf("file %s vs plain loop, the client's side alone (no host side, no transport): %.3f (%s)\n",
                    label.c_str(), ratio, label.find("64 KB") != std::string::npos ? "goal >= 0.7" : "no goal; for comparison");
    return 0;
}
