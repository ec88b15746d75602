// Drive reads through a real compressed connection: our client and our accepting side in one
// process over loopback TCP, negotiated by the real negotiators (plain TCP, zlib streams,
// framing: options 0x2a01), the file component under the client connection and the host's peer
// under the accepted one. The host reads a file of random bytes and one of text in 64 KB pieces
// (request 51); beside each pass, in the same run, zlib's level-6 deflate compresses the same
// bytes in the same pieces, each ended by a sync flush as the connection ends each reply.
// Each iteration is such a pair, in alternating order; every figure is the median of the pairs.
// - client CPU: the CPU time of the client connection's reading thread, which reads each request,
//   serves it and sends the reply (file read, framing, deflate, socket); zlib's is the CPU time
//   of the thread that runs it. The ratio is zlib's time over ours: our client's throughput in
//   units of zlib's (goal: at least 4 for random bytes).
// - sizes: the bytes that the host's socket received during the pass (replies with their headers
//   and framing, compressed) over zlib's output for the same bytes (goal: at most 1.01 for text).
// After the table it prints the figures as labelled lines.

#include <benchmark/benchmark.h>
#include <linux/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Components/File/FileIOClient.h"
#include "Components/File/LinuxDriveMap.h"
#include "Components/File/LinuxFileIOClient.h"
#include "Components/File/RDFileRecords.h"
#include "Streams/Socket.h"
#include "bench/support/PairedPasses.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/connection/QVPClientNegotiator.h"
#include "cs/connection/QVPServerNegotiator.h"
#include "jutl/ProcessLocale.h"
#include "tests/e2e/support/HostSide.h"
#include "tests/support/TwoTrees.h"

namespace {

namespace fs = std::filesystem;

constexpr int Piece = 65536;
constexpr int FileBytes = 16 * 1024 * 1024;
constexpr unsigned int Options = 0x2a01;
constexpr unsigned int ComponentId = 11;
constexpr int ReplyWait = 20000;
constexpr int Open = 1, Close = 2, ReadAt = 51;
constexpr unsigned int ReadAccess = 0x01, OpenExisting = 3;
wchar_t const* const ServerClass = L"Corvane::QVP::FileIOServer";

std::vector<unsigned char> randomBytes(int n)
{
    std::mt19937 generator(47);
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(generator());
    return bytes;
}

// Sentences of words drawn with falling frequency from a vocabulary of 400, as prose has them.
std::vector<unsigned char> textBytes(int n)
{
    std::mt19937 generator(48);
    static char const letters[] = "etaoinshrdlucmfwyp";
    std::vector<std::string> words(400);
    std::vector<double> weights;
    for (std::string& word : words) {
        word.resize(2 + generator() % 8);
        for (char& c : word)
            c = letters[generator() % (sizeof(letters) - 1)];
        weights.push_back(1.0 / static_cast<double>(weights.size() + 1));
    }
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::vector<unsigned char> bytes;
    while (bytes.size() < static_cast<size_t>(n)) {
        int count = 4 + static_cast<int>(generator() % 11);
        for (int i = 0; i < count; ++i) {
            std::string const& word = words[pick(generator)];
            bytes.insert(bytes.end(), word.begin(), word.end());
            bytes.push_back(i + 1 < count ? ' ' : '.');
        }
        bytes.push_back('\n');
    }
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

unsigned long long bytesReceived(int descriptor)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_bytes_received;
}

// The two files in a directory that the client lends as drive C:.
struct Drive {
    Drive()
    {
        char pattern[] = "/var/tmp/compressed_read_bench.XXXXXX";
        path = mkdtemp(pattern);
        drives = std::make_unique<LinuxDriveMap>(LinuxDriveMap::Sources{path.c_str(), nullptr, path.c_str()});
        contents["random.bin"] = randomBytes(FileBytes);
        contents["text.bin"] = textBytes(FileBytes);
        for (auto const& [name, bytes] : contents)
            std::ofstream(path + "/" + name, std::ios::binary)
                .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~Drive() { fs::remove_all(path); }

    std::string path;
    std::unique_ptr<LinuxDriveMap> drives;
    std::map<std::string, std::vector<unsigned char>> contents;
};

// The client connection with its file component, and the host's peer on the accepted side.
class CompressedLink {
public:
    explicit CompressedLink(LinuxDriveMap& drives)
        : m_host(CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPServerNegotiator(Options)), "127.0.0.1")
    {
        m_client = CS_Connection::create();
        m_client->connect(L"127.0.0.1", m_host.port(),
                          CS_RCPtr<corvane::ProtocolNegotiator*>(new corvane::QVPClientNegotiator(Options, nullptr)));
        if (m_host.server->initialized.wait(Generous) != WAIT_OBJECT_0)
            return;
        m_accepted = m_host.acceptedFor(*m_client);
        corvane::ProtocolNegotiator::Options options = 0;
        if (m_accepted.isNull() || !m_client->getProtocolOptions(options) || options != Options)
            return;
        m_files = new FileIOClient(std::make_unique<LinuxFileIOClient>(drives));
        m_files->onCreate(CS_RCPtr<CS_Component*>(m_client), ComponentId, FileIOClient::m_className, ServerClass,
                          nullptr);
        m_files->initialize();
        m_peer = attachComponent<CS_Component>(CS_RCPtr<CS_Component*>(m_accepted), ComponentId, ServerClass,
                                               FileIOClient::m_className);
        m_up = pthread_getcpuclockid(m_client->getReadingThread()->getThreadId(), &m_clientClock) == 0;
    }
    ~CompressedLink()
    {
        if (m_files)
            m_files->release();
        if (m_peer)
            m_peer->release();
        endClient(m_client);
    }
    CompressedLink(CompressedLink const&) = delete;
    CompressedLink& operator=(CompressedLink const&) = delete;

    bool up() const { return m_up; }

    struct Pass {
        double clientSeconds = 0;
        unsigned long long wireBytes = 0;
        bool whole = false;
    };

    // Reads the whole file in pieces.
    Pass readAll(std::wstring const& path, int size)
    {
        Pass pass;
        std::optional<int64_t> handle = open(path);
        if (!handle)
            return pass;
        int const socket = m_accepted->getSocket()->getDescriptor();
        unsigned long long const received = bytesReceived(socket);
        double const start = cpuSeconds(m_clientClock);
        bool whole = true;
        for (int at = 0; at < size && whole; at += Piece)
            whole = readAt(*handle, at) == Piece;
        pass.clientSeconds = cpuSeconds(m_clientClock) - start;
        pass.wireBytes = bytesReceived(socket) - received;
        pass.whole = whole && close(*handle);
        return pass;
    }

private:
    using Writer = std::function<void(CS_Channel&)>;
    using Reader = std::function<void(CS_Channel&)>;

    bool ask(int requestId, Writer const& write, Reader const& read)
    {
        CS_OutRequest request(m_peer, requestId);
        write(*request.channel());
        CS_InRequest reply(request);
        request.execute(reply, ReplyWait);
        bool const answered = reply.channel() != nullptr;
        if (answered)
            read(*reply.channel());
        reply.release();
        request.release();
        return answered;
    }

    std::optional<int64_t> open(std::wstring const& path)
    {
        std::optional<int64_t> handle;
        ask(
            Open,
            [&](CS_Channel& out) {
                out.writeUTF(path.c_str());
                out.write(static_cast<unsigned char>(ReadAccess));
                out.write(static_cast<unsigned char>(0));
                out.write(static_cast<unsigned char>(OpenExisting));
                out.writeInt(0);
            },
            [&](CS_Channel& in) {
                if (in.read() == 1)
                    handle = in.readLong();
            });
        return handle;
    }

    bool close(int64_t handle)
    {
        bool ok = false;
        ask(
            Close, [&](CS_Channel& out) { Channel_WriteLong(out, handle); },
            [&](CS_Channel& in) { ok = in.read() == 1; });
        return ok;
    }

    // The count the reply carries, -1 for a failure.
    int readAt(int64_t handle, int64_t offset)
    {
        int count = -1;
        ask(
            ReadAt,
            [&](CS_Channel& out) {
                Channel_WriteLong(out, handle);
                Channel_WriteLong(out, offset);
                out.writeInt(Piece);
            },
            [&](CS_Channel& in) {
                if (in.read() != 1)
                    return;
                RDFILETIME time;
                Channel_ReadRDFileTime(in, time);
                count = in.readInt();
                if (count > 0 && count <= Piece)
                    in.readFully(m_payload, 0, count);
            });
        return count;
    }

    HostSide m_host;
    CS_RCPtr<CS_Connection*> m_client;
    CS_RCPtr<CS_Connection*> m_accepted;
    CS_RCPtr<FileIOClient*> m_files;
    CS_RCPtr<CS_Component*> m_peer;
    clockid_t m_clientClock{};
    bool m_up = false;
    unsigned char m_payload[Piece];
};

// zlib's level-6 deflate of the bytes in pieces, each ended by a sync flush; its CPU time and
// output size.
struct ZlibPass {
    double seconds = 0;
    unsigned long long bytes = 0;
};

ZlibPass zlibDeflate(std::vector<unsigned char> const& plain)
{
    static std::vector<unsigned char> out(deflateBound(nullptr, Piece) + 64);
    ZlibPass pass;
    double const start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    for (size_t at = 0; at < plain.size(); at += Piece) {
        stream.next_in = const_cast<Bytef*>(plain.data() + at);
        stream.avail_in = static_cast<uInt>(std::min<size_t>(Piece, plain.size() - at));
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, Z_SYNC_FLUSH);
            pass.bytes += out.size() - stream.avail_out;
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    pass.seconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    return pass;
}

Drive& drive()
{
    static Drive files;
    return files;
}

struct Figures {
    double cpuRatio = 0;   // zlib's CPU time over our client's
    double sizeRatio = 0;  // our wire bytes over zlib's
};
std::map<std::string, Figures> g_figures;

void reads(benchmark::State& state, char const* name)
{
    std::vector<unsigned char> const& plain = drive().contents[name];
    std::wstring const path = L"C:\\" + std::wstring(name, name + std::char_traits<char>::length(name));
    CompressedLink link(*drive().drives);
    if (!link.up() || !link.readAll(path, Piece).whole) {
        state.SkipWithError("the compressed connection or the file component did not come up");
        return;
    }
    std::vector<double> cpuRatios;
    std::vector<double> sizeRatios;
    double ours = 0, zlibs = 0;
    for (auto _ : state) {
        CompressedLink::Pass pass;
        ZlibPass reference;
        alternatingPair(
            cpuRatios.size(),
            [&] {
                pass = link.readAll(path, static_cast<int>(plain.size()));
                return pass.clientSeconds;
            },
            [&] {
                reference = zlibDeflate(plain);
                return reference.seconds;
            });
        if (!pass.whole) {
            state.SkipWithError("a read was not the whole piece");
            return;
        }
        ours += pass.clientSeconds;
        zlibs += reference.seconds;
        cpuRatios.push_back(reference.seconds / pass.clientSeconds);
        sizeRatios.push_back(static_cast<double>(pass.wireBytes) / static_cast<double>(reference.bytes));
        state.counters["wire/plain"] = static_cast<double>(pass.wireBytes) / static_cast<double>(plain.size());
        state.counters["zlib6/plain"] = static_cast<double>(reference.bytes) / static_cast<double>(plain.size());
    }
    double const bytes = static_cast<double>(state.iterations()) * static_cast<double>(plain.size());
    state.counters["client_CPU_MB/s"] = bytes / ours / 1e6;
    state.counters["zlib6_CPU_MB/s"] = bytes / zlibs / 1e6;
    state.counters["cpu_ratio"] = medianOf(cpuRatios);
    state.counters["size_ratio"] = medianOf(sizeRatios);
    g_figures[name] = {medianOf(cpuRatios), medianOf(sizeRatios)};
}

void BM_RandomBytes(benchmark::State& state)
{
    reads(state, "random.bin");
}

void BM_Text(benchmark::State& state)
{
    reads(state, "text.bin");
}

BENCHMARK(BM_RandomBytes)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv)
{
    UTL_InitProcessLocale();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    if (auto random = g_figures.find("random.bin"); random != g_figures.end()) {
        std::printf("drive reads of random bytes through a compressed connection vs zlib level-6 deflate: %.2f "
                    "(goal >= 4, our client's CPU throughput over zlib's)\n",
                    random->second.cpuRatio);
        std::printf("random bytes through a compressed connection, compressed size vs level-6 deflate: %.4f "
                    "(for comparison)\n",
                    random->second.sizeRatio);
    }
    if (auto text = g_figures.find("text.bin"); text != g_figures.end()) {
        std::printf("text through a compressed connection, compressed size vs level-6 deflate: %.4f (goal <= 1.01)\n",
                    text->second.sizeRatio);
        std::printf("drive reads of text through a compressed connection vs zlib level-6 deflate: %.2f "
                    "(for comparison, CPU throughput)\n",
                    text->second.cpuRatio);
    }
    return 0;
}
