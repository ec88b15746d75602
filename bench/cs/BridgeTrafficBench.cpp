// Requests through a bridge over a real loopback connection (our client and our accepting side
// in one process, TCP, framed, uncompressed), each beside plain blocking TCP doing the same in
// the same run:
// - round trip of one request and its reply of 16 B, 1 KB and 64 KB on one channel, against the
//   floor peer (the same ping-pong with the bridge's hand-overs: on each side a reading thread
//   hands every message to another thread by a signal, so it has the bridge's four sleeps and
//   nothing else) and against a bare ping-pong of the same sizes: median and 99th percentile in
//   microseconds, their ratios, and the process's voluntary context switches per round trip
//   (every thread that blocks and is woken counts one);
// - one-way requests of 64 B and 4 KB from 8 threads through one bridge, against 8 threads
//   writing the same bytes to one socket through a gathering writer (whoever finds the socket
//   free sends what the others queued meanwhile): MB/s, their ratio and the process's voluntary
//   context switches per message; and, for comparison, against 8 threads that each write() every
//   message to the socket themselves (under a lock, so that messages do not interleave), which
//   like a bridge writer return only once their bytes have left.
// After the table it prints the ratios as labelled lines.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cs/CS_Bridge.h"
#include "cs/CS_ComponentServer.h"
#include "cs/CS_Connection.h"
#include "cs/CS_InRequest.h"
#include "cs/CS_OutRequest.h"
#include "jutl/Signal.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/ServingFactory.h"
#include "tests/support/TwoTrees.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Echo = 0x50;
constexpr int Sink = 0x51;
constexpr int Writers = 8;
constexpr unsigned int Bound = 10000;

// The labelled lines, round trips first, each group by size.
std::map<long, std::string> g_lines;

long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Answers Echo with as many bytes as it was sent and counts what Sink brings.
class Peer : public CS_Component {
public:
    void processRequest(CS_InRequest& request) override
    {
        CS_Channel* channel = request.channel();
        int size = channel->readInt();
        m_scratch.resize(static_cast<size_t>(std::max(size, 1)));
        channel->readFully(m_scratch.data(), 0, size);
        request.release();
        if (request.getRequestId() == Sink) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received += size;
            m_changed.notify_all();
            return;
        }
        CS_OutRequest reply(request);
        reply.channel()->writeInt(size);
        reply.channel()->write(m_scratch.data(), size);
        reply.execute();
        reply.release();
    }

    // Waits until total bytes have come through Sink since the last call.
    bool waitFor(long long total)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        bool arrived = m_changed.wait_for(lock, std::chrono::milliseconds(Bound), [&] { return m_received >= total; });
        m_received -= std::min(total, m_received);
        return arrived;
    }

private:
    std::vector<unsigned char> m_scratch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long long m_received = 0;
};

// A client connection with a bridge and the accepting side's bridge and peer component.
struct BridgedConnection {
    BridgedConnection()
    {
        CS_ComponentServer::initialize(0, 0);
        host = std::make_unique<LoopbackHost>(0x3a00);
        client = CS_Connection::create();
        client->connect(L"127.0.0.1", host->port(), CS_RCPtr<corvane::ProtocolNegotiator*>(new TestNegotiator(0x3a00)));
        server = host->next();
        clientBridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(client), 5, CS_Bridge::m_className,
                                                  CS_Bridge::m_className);
        serverBridge = attachComponent<CS_Bridge>(CS_RCPtr<CS_Component*>(server), 5, CS_Bridge::m_className,
                                                  CS_Bridge::m_className);
        serverBridge->setChannelListenerFactory(&factory);
        clientPeer = attachComponent<Peer>(CS_RCPtr<CS_Component*>(clientBridge), 9, L"Bench::Peer");
        serverPeer = attachComponent<Peer>(CS_RCPtr<CS_Component*>(serverBridge), 9, L"Bench::Peer");
    }
    ~BridgedConnection()
    {
        for (CS_RCPtr<Peer*>* peer : {&clientPeer, &serverPeer}) {
            (*peer)->release();
            peer->reset();
        }
        for (CS_RCPtr<CS_Bridge*>* bridge : {&clientBridge, &serverBridge}) {
            (*bridge)->release();
            bridge->reset();
        }
        destroyAndWait(client);
        server.reset();
        host.reset();
        factory.stop();
        CS_ComponentServer::shutdown();
    }

    void echo(std::vector<unsigned char>& bytes)
    {
        int size = static_cast<int>(bytes.size());
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientPeer), Echo);
        out.channel()->writeInt(size);
        out.channel()->write(bytes.data(), size);
        CS_InRequest reply(out);
        out.execute(reply, static_cast<int>(Bound));
        out.channel()->readInt();
        out.channel()->readFully(bytes.data(), 0, size);
        reply.release();
        out.release();
    }

    void sink(std::vector<unsigned char> const& bytes)
    {
        int size = static_cast<int>(bytes.size());
        CS_OutRequest out(CS_RCPtr<CS_Component*>(clientPeer), Sink);
        out.channel()->writeInt(size);
        out.channel()->write(bytes.data(), size);
        out.execute();
        out.release();
    }

    ServingFactory factory;
    std::unique_ptr<LoopbackHost> host;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> server;
    CS_RCPtr<CS_Bridge*> clientBridge;
    CS_RCPtr<CS_Bridge*> serverBridge;
    CS_RCPtr<Peer*> clientPeer;
    CS_RCPtr<Peer*> serverPeer;
};

// Two connected TCP sockets over loopback with TCP_NODELAY, as the connection sets it.
struct SocketPair {
    SocketPair()
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listen(listener, 1);
        a = socket(AF_INET, SOCK_STREAM, 0);
        connect(a, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        b = accept(listener, nullptr, nullptr);
        close(listener);
        int on = 1;
        for (int s : {a, b})
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~SocketPair()
    {
        close(a);
        close(b);
    }
    static bool readAll(int s, unsigned char* bytes, size_t n)
    {
        for (size_t at = 0; at < n;) {
            ssize_t got = read(s, bytes + at, n - at);
            if (got <= 0)
                return false;
            at += static_cast<size_t>(got);
        }
        return true;
    }
    static void writeAll(int s, unsigned char const* bytes, size_t n)
    {
        for (size_t at = 0; at < n;) {
            ssize_t put = write(s, bytes + at, n - at);
            if (put <= 0)
                return;
            at += static_cast<size_t>(put);
        }
    }
    int a = -1;
    int b = -1;
};

// The floor of the bridge's round trip: bare TCP ping-pong in which each side passes every
// message from the thread that reads the socket to another thread, as the bridge does in duplex
// mode, with the signal the bridge's reply wait sleeps on. The caller's reading thread hands the
// reply to the caller, which waits for it as a bridge reply wait does; the answering side's
// reading thread hands the request to a dispatcher thread, which sends the reply. Four sleeps
// per round trip (the two reading threads on their sockets, the caller and the dispatcher on
// their signals), against the bare ping-pong's two.
class FloorPeer {
public:
    explicit FloorPeer(size_t size)
        : m_size(size), m_reply(size), m_request(size), m_callerReader([this] { readReplies(); }),
          m_answerReader([this] { readRequests(); }), m_dispatcher([this] { dispatch(); })
    {
    }
    ~FloorPeer()
    {
        m_stopping = true;
        shutdown(m_sockets.a, SHUT_RDWR);
        shutdown(m_sockets.b, SHUT_RDWR);
        m_requestArrived.set();
        m_replyArrived.set();
        m_callerReader.join();
        m_answerReader.join();
        m_dispatcher.join();
    }

    // One round trip: bytes go out and the reply comes back into them.
    bool echo(std::vector<unsigned char>& bytes)
    {
        m_replyArrived.reset();
        SocketPair::writeAll(m_sockets.a, bytes.data(), m_size);
        if (m_replyArrived.wait(Bound) != 0 || m_stopping)
            return false;
        std::memcpy(bytes.data(), m_reply.data(), m_size);
        return true;
    }

private:
    // The next message from socket s, which the reading thread's own buffer receives and the
    // hand-over copies out, as the bridge's reading thread copies into a channel's ring.
    static void handOver(int s, std::vector<unsigned char>& received, std::vector<unsigned char>& handed, Signal& told,
                         std::atomic<bool> const& stopping)
    {
        while (!stopping && SocketPair::readAll(s, received.data(), received.size())) {
            std::memcpy(handed.data(), received.data(), received.size());
            told.set();
        }
    }
    void readReplies()
    {
        std::vector<unsigned char> received(m_size);
        handOver(m_sockets.a, received, m_reply, m_replyArrived, m_stopping);
    }
    void readRequests()
    {
        std::vector<unsigned char> received(m_size);
        handOver(m_sockets.b, received, m_request, m_requestArrived, m_stopping);
    }
    void dispatch()
    {
        std::vector<unsigned char> reply(m_size);
        for (;;) {
            m_requestArrived.wait();
            m_requestArrived.reset();
            if (m_stopping)
                return;
            std::memcpy(reply.data(), m_request.data(), m_size);
            SocketPair::writeAll(m_sockets.b, reply.data(), m_size);
        }
    }

    size_t const m_size;
    SocketPair m_sockets;
    std::atomic<bool> m_stopping{false};
    Signal m_replyArrived;
    Signal m_requestArrived;
    std::vector<unsigned char> m_reply;    // the caller's reading thread's hand-over
    std::vector<unsigned char> m_request;  // the answering reading thread's hand-over
    std::thread m_callerReader;
    std::thread m_answerReader;
    std::thread m_dispatcher;
};

// The raw peer of many writers on one socket: a writer appends its message under a short lock
// and, when nobody is sending, sends everything gathered so far itself outside the lock, so
// that the socket sees few large writes and no writer sleeps on a lock held through a send. A
// writer returns as soon as its message is appended, whoever carries it.
class GatheringSocketWriter {
public:
    explicit GatheringSocketWriter(int socket) : m_socket(socket) {}

    void write(unsigned char const* bytes, size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_pending.insert(m_pending.end(), bytes, bytes + n);
        if (m_sending)
            return;
        m_sending = true;
        while (!m_pending.empty()) {
            m_sent.swap(m_pending);
            lock.unlock();
            SocketPair::writeAll(m_socket, m_sent.data(), m_sent.size());
            lock.lock();
            m_sent.clear();
        }
        m_sending = false;
    }

private:
    int const m_socket;
    std::mutex m_lock;
    std::vector<unsigned char> m_pending;
    std::vector<unsigned char> m_sent;  // the sender's, outside the lock
    bool m_sending = false;
};

struct Percentiles {
    double median;
    double p99;
};

Percentiles percentiles(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * static_cast<double>(times.size())))]; };
    return {at(0.5), at(0.99)};
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Times of one kind of round trip, with the voluntary context switches they took.
struct RoundTrips {
    std::vector<double> times;
    long switches = 0;

    template <typename Pass>
    void time(Pass&& pass)
    {
        long before = contextSwitches();
        auto start = Clock::now();
        pass();
        auto end = Clock::now();
        switches += contextSwitches() - before;
        times.push_back(microseconds(end - start));
    }
    double wakeUps() const { return static_cast<double>(switches) / static_cast<double>(times.size()); }
};

// Each iteration times one round trip of each kind, the bridge's first, then the floor peer's,
// then the bare ping-pong's, so that load on the machine falls on all three alike.
void BM_RoundTrip(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    BridgedConnection bridged;
    FloorPeer floor(size);
    SocketPair bare;
    std::thread echoer([&] {
        std::vector<unsigned char> buffer(size);
        while (SocketPair::readAll(bare.b, buffer.data(), size))
            SocketPair::writeAll(bare.b, buffer.data(), size);
    });
    std::vector<unsigned char> bytes(size, 0x5A);
    RoundTrips ours;
    RoundTrips floors;
    RoundTrips theirs;
    bool floorAnswered = true;
    for (auto _ : state) {
        ours.time([&] { bridged.echo(bytes); });
        floors.time([&] { floorAnswered = floor.echo(bytes) && floorAnswered; });
        theirs.time([&] {
            SocketPair::writeAll(bare.a, bytes.data(), size);
            SocketPair::readAll(bare.a, bytes.data(), size);
        });
    }
    shutdown(bare.a, SHUT_RDWR);
    echoer.join();
    if (!floorAnswered) {
        state.SkipWithError("the floor peer did not answer");
        return;
    }
    Percentiles our = percentiles(ours.times);
    Percentiles floorTimes = percentiles(floors.times);
    Percentiles bareTimes = percentiles(theirs.times);
    state.counters["bridge_median_us"] = our.median;
    state.counters["bridge_p99_us"] = our.p99;
    state.counters["floor_median_us"] = floorTimes.median;
    state.counters["tcp_median_us"] = bareTimes.median;
    state.counters["floor_ratio"] = our.median / floorTimes.median;
    state.counters["tcp_ratio"] = our.median / bareTimes.median;
    state.counters["bridge_wakeups"] = ours.wakeUps();
    state.counters["floor_wakeups"] = floors.wakeUps();
    state.counters["tcp_wakeups"] = theirs.wakeUps();
    char line[768];
    std::snprintf(line, sizeof(line),
                  "bridge round trip %zu B vs the floor peer (the same hand-overs): %.2fx (goal <= %s)\n"
                  "  median %.1f us (p99 %.1f) against %.1f us (p99 %.1f); wake-ups per round trip %.1f against %.1f\n"
                  "bridge round trip %zu B vs bare TCP ping-pong: %.2fx (comparison)\n"
                  "  against %.1f us (p99 %.1f); wake-ups per round trip %.1f",
                  size, our.median / floorTimes.median, size > 1024 ? "1.3x" : "1.15x", our.median, our.p99,
                  floorTimes.median, floorTimes.p99, ours.wakeUps(), floors.wakeUps(), size,
                  our.median / bareTimes.median, bareTimes.median, bareTimes.p99, theirs.wakeUps());
    g_lines[static_cast<long>(size)] = line;
}

// What one pass of Writers threads writing perWriter messages each took, and the process's
// voluntary context switches meanwhile.
struct Pass {
    Clock::duration time{};
    long switches = 0;

    Pass& operator+=(Pass const& other)
    {
        time += other.time;
        switches += other.switches;
        return *this;
    }
};

// Writers threads write perWriter blocks each to one socket while a reader takes every byte:
// through one gathering writer, or each with a write() of its own per block.
Pass rawPass(SocketPair& bare, std::vector<unsigned char> const& bytes, int perWriter, bool gathering)
{
    long long total = static_cast<long long>(perWriter) * Writers * static_cast<long long>(bytes.size());
    long before = contextSwitches();
    auto start = Clock::now();
    GatheringSocketWriter socket(bare.a);
    std::mutex plainLock;
    std::thread reader([&] {
        std::vector<unsigned char> buffer(65536);
        for (long long left = total; left > 0;) {
            ssize_t got = read(bare.b, buffer.data(), static_cast<size_t>(std::min<long long>(left, 65536)));
            if (got <= 0)
                return;
            left -= got;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < Writers; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < perWriter; ++i) {
                if (gathering) {
                    socket.write(bytes.data(), bytes.size());
                } else {
                    std::lock_guard<std::mutex> lock(plainLock);
                    SocketPair::writeAll(bare.a, bytes.data(), bytes.size());
                }
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    reader.join();
    return {Clock::now() - start, contextSwitches() - before};
}

void BM_Throughput(benchmark::State& state)
{
    int size = static_cast<int>(state.range(0));
    int perWriter = std::max(64, (1 << 22) / size / Writers);
    long long total = static_cast<long long>(perWriter) * Writers * size;
    BridgedConnection bridged;
    SocketPair bare;
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0x3C);
    Pass ours;
    Pass gathered;
    Pass plain;
    for (auto _ : state) {
        long before = contextSwitches();
        auto start = Clock::now();
        {
            std::vector<std::thread> writers;
            for (int t = 0; t < Writers; ++t)
                writers.emplace_back([&] {
                    for (int i = 0; i < perWriter; ++i)
                        bridged.sink(bytes);
                });
            for (std::thread& writer : writers)
                writer.join();
        }
        if (!bridged.serverPeer->waitFor(total)) {
            state.SkipWithError("the peer did not receive every byte");
            return;
        }
        ours += Pass{Clock::now() - start, contextSwitches() - before};
        gathered += rawPass(bare, bytes, perWriter, true);
        plain += rawPass(bare, bytes, perWriter, false);
    }
    double bytesMoved = static_cast<double>(total) * static_cast<double>(state.iterations());
    double messages = static_cast<double>(perWriter) * Writers * static_cast<double>(state.iterations());
    auto rate = [&](Pass const& pass) { return bytesMoved / std::chrono::duration<double>(pass.time).count() / 1e6; };
    auto wakeUps = [&](Pass const& pass) { return static_cast<double>(pass.switches) / messages; };
    double ourRate = rate(ours);
    double gatheredRate = rate(gathered);
    double plainRate = rate(plain);
    state.counters["bridge_MB/s"] = ourRate;
    state.counters["raw_MB/s"] = gatheredRate;
    state.counters["plain_write_MB/s"] = plainRate;
    state.counters["ratio_vs_raw"] = ourRate / gatheredRate;
    char line[768];
    std::snprintf(line, sizeof(line),
                  "bridge throughput, %d threads x %d B, vs raw writes: %.2f (goal >= %s)\n"
                  "  %.1f MB/s against %.1f MB/s; wake-ups per message %.2f against %.2f\n"
                  "bridge throughput, %d threads x %d B, vs plain write() per message: %.2f (comparison)\n"
                  "  %.1f MB/s against %.1f MB/s; wake-ups per message %.2f",
                  Writers, size, ourRate / gatheredRate, size == 4096 ? "0.6" : "0.3", ourRate, gatheredRate,
                  wakeUps(ours), wakeUps(gathered), Writers, size, ourRate / plainRate, ourRate, plainRate, wakeUps(plain));
    g_lines[(1L << 32) + size] = line;
}

BENCHMARK(BM_RoundTrip)->Arg(16)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_Throughput)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (auto const& [key, line] : g_lines)
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
