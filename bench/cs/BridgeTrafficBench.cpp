// Requests through a bridge over a real loopback connection (our client and our accepting side
// in one process, TCP, framed, uncompressed), each beside plain sockets doing the same in the same
// run. Every comparison runs in rounds: one pass of each contender per round, their order rotated
// from round to round (bench/support/PairedPasses.h), and each figure that sets two contenders
// side by side is the median over the rounds of the two passes of the same round.
// - Round trip of one request and its reply of 16 B, 1 KB and 64 KB on one channel, against the
//   floor peer (the same ping-pong with the bridge's hand-overs: on each side a reading thread
//   hands every message to another thread by a signal, so it has the bridge's four sleeps and
//   nothing else) and a bare ping-pong of the same size; at 64 KB also against the design floor
//   peer (the floor peer along the design's own route for a large message: packets of 4 KB, a
//   32 KB ring filled in 16 KB pieces, the reading thread waiting while it is full). Figures: the
//   bridge's time added over the floor (µs) and its ratio to it, each side's median and 99th
//   percentile, the process's voluntary context switches per round trip (every thread that blocks
//   and is woken counts one: the wake-ups), and the calls that send and receive on each side's
//   sockets per round trip (bench/support/SocketCallCounts.h counts them inside the process).
// - One-way requests of 64 B and 4 KB from 8 threads through one bridge, against 8 threads
//   writing the same bytes to one socket through the group-commit peer (whoever finds the socket
//   free sends what the others gathered meanwhile, and each writer returns only once the send that
//   carried its bytes is done, as a bridge writer does, asleep on a futex of its own until that
//   sender wakes it); for comparison also against the gathering peer (the same gatherer, but a
//   writer returns as soon as its bytes are gathered) and against 8 threads that each write() every
//   message themselves under a mutex. Figures: MB/s, their ratios, and wake-ups per message.
// After the table it prints the figures as labelled lines, each goal line with its goal.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/cs/DesignFloorPeer.h"
#include "bench/cs/FloorPeer.h"
#include "bench/support/FigureReporter.h"
#include "bench/support/GatheringSocketWriter.h"
#include "bench/support/OtherThreadsAsleep.h"
#include "bench/support/PairedPasses.h"
#include "bench/support/SocketCallCounts.h"
#include "bench/support/SocketPair.h"
#include "cs/bridge/CS_Bridge.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "cs/connection/CS_Connection.h"
#include "tests/support/LoopbackConnections.h"
#include "tests/support/ServingFactory.h"
#include "tests/support/TwoTrees.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Echo = 0x50;
constexpr int Sink = 0x51;
constexpr int Writers = 8;
constexpr unsigned int Bound = 10000;
constexpr long DesignFloorFrom = 65536;

long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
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

    bool echo(std::vector<unsigned char>& bytes)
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
        return true;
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

    // The sockets of both ends of the connection.
    std::vector<int> sockets() const { return {client->toDescriptor(), server->toDescriptor()}; }

    ServingFactory factory;
    std::unique_ptr<LoopbackHost> host;
    CS_RCPtr<CS_Connection*> client;
    CS_RCPtr<CS_Connection*> server;
    CS_RCPtr<CS_Bridge*> clientBridge;
    CS_RCPtr<CS_Bridge*> serverBridge;
    CS_RCPtr<Peer*> clientPeer;
    CS_RCPtr<Peer*> serverPeer;
};

// Plain blocking TCP ping-pong: the caller writes and reads, a thread of the other end echoes.
class BareEcho {
public:
    explicit BareEcho(size_t size)
        : m_size(size), m_echoer([this] {
              std::vector<unsigned char> buffer(m_size);
              while (SocketPair::readAll(m_sockets.b, buffer.data(), m_size))
                  SocketPair::writeAll(m_sockets.b, buffer.data(), m_size);
          })
    {
    }
    ~BareEcho()
    {
        m_sockets.shutDown();
        m_echoer.join();
    }

    bool echo(std::vector<unsigned char>& bytes)
    {
        SocketPair::writeAll(m_sockets.a, bytes.data(), m_size);
        return SocketPair::readAll(m_sockets.a, bytes.data(), m_size);
    }
    std::vector<int> sockets() const { return {m_sockets.a, m_sockets.b}; }

private:
    size_t const m_size;
    SocketPair m_sockets;
    std::thread m_echoer;
};

// The process's voluntary context switches (every thread that blocks and is woken counts one)
// and the calls that sent and received on some sockets.
struct Counts {
    long switches = 0;
    socketcalls::Counts calls;

    bool operator==(Counts const&) const = default;
};

// One contender of a comparison: its pass (one round trip, or one run of every writer) and what
// its passes took besides time: wake-ups, and the calls on the contender's sockets. A pass's
// counts are read at its start and again once the process's other threads are asleep after it,
// so that a pass also counts what its threads do after its clock has stopped (a reading
// thread's return to its socket, a dispatcher's next wait), and never another contender's; the
// next pass then starts on a quiet process, whoever runs it.
class Contender {
public:
    // pass returns false when it failed; sockets are the ones whose calls are counted.
    Contender(std::function<bool()> pass, std::vector<int> sockets)
        : m_pass(std::move(pass)), m_sockets(std::move(sockets))
    {
    }

    // Runs one pass and returns its time in µs. The process is quiet when it is called (see
    // quiet()).
    double run()
    {
        Counts const before = counts();
        auto const start = Clock::now();
        bool const passed = m_pass();
        auto const end = Clock::now();
        Counts const after = settledCounts();
        m_switches += after.switches - before.switches;
        m_sends += after.calls.sends - before.calls.sends;
        m_receives += after.calls.receives - before.calls.receives;
        m_failed = m_failed || !passed;
        ++m_passes;
        return microseconds(end - start);
    }

    bool failed() const { return m_failed; }
    // Per pass, over every pass so far.
    double wakeUps() const { return perPass(static_cast<double>(m_switches)); }
    double sends() const { return perPass(static_cast<double>(m_sends)); }
    double receives() const { return perPass(static_cast<double>(m_receives)); }

    // Waits until the process's other threads are asleep, as at the end of a pass.
    void quiet() const { settledCounts(); }

private:
    static constexpr std::chrono::microseconds SettleBound{20000};

    Counts counts() const { return Counts{contextSwitches(), socketcalls::on(m_sockets)}; }
    Counts settledCounts() const
    {
        return otherthreads::settled([this] { return counts(); }, SettleBound);
    }
    double perPass(double count) const { return m_passes != 0 ? count / static_cast<double>(m_passes) : 0; }

    std::function<bool()> m_pass;
    std::vector<int> m_sockets;
    long m_switches = 0;
    long long m_sends = 0;
    long long m_receives = 0;
    long m_passes = 0;
    bool m_failed = false;
};

// Runs a round of every contender per iteration of the state, rotated; the rounds' times in µs.
PairedRounds runRounds(benchmark::State& state, std::vector<Contender>& contenders)
{
    std::vector<std::function<double()>> passes;
    for (Contender& contender : contenders)
        passes.emplace_back([&contender] { return contender.run(); });
    PairedRounds rounds(contenders.size());
    if (!contenders.empty())
        contenders.front().quiet();
    for (auto _ : state)
        rounds.run(passes);
    return rounds;
}

// The contenders of a round trip, by place.
enum RoundTripContender : size_t { Bridged, Floor, Bare, DesignFloor };

void BM_RoundTrip(benchmark::State& state)
{
    size_t const size = static_cast<size_t>(state.range(0));
    BridgedConnection bridged;
    FloorPeer floor(size, Bound);
    BareEcho bare(size);
    std::unique_ptr<DesignFloorPeer> design;
    std::vector<unsigned char> bytes(size, 0x5A);
    std::vector<Contender> contenders;
    contenders.emplace_back([&] { return bridged.echo(bytes); }, bridged.sockets());
    contenders.emplace_back([&] { return floor.echo(bytes); }, floor.sockets());
    contenders.emplace_back([&] { return bare.echo(bytes); }, bare.sockets());
    if (state.range(0) >= DesignFloorFrom) {
        design = std::make_unique<DesignFloorPeer>(size, Bound);
        contenders.emplace_back([&] { return design->echo(bytes); }, design->sockets());
    }
    PairedRounds const rounds = runRounds(state, contenders);
    for (Contender const& contender : contenders) {
        if (contender.failed()) {
            state.SkipWithError("a peer did not answer");
            return;
        }
    }
    auto& counters = state.counters;
    auto figuresOf = [&](size_t place, std::string const& name) {
        counters[name + "_us"] = rounds.median(place);
        counters[name + "_p99_us"] = rounds.percentile(place, 0.99);
        counters[name + "_wakeups"] = contenders[place].wakeUps();
        counters[name + "_sends"] = contenders[place].sends();
        counters[name + "_receives"] = contenders[place].receives();
    };
    auto against = [&](size_t place, std::string const& name) {
        counters[name + "_ratio"] = rounds.medianRatio(Bridged, place);
        counters[name + "_added_us"] = rounds.medianDifference(Bridged, place);
    };
    figuresOf(Bridged, "bridge");
    figuresOf(Floor, "floor");
    figuresOf(Bare, "tcp");
    against(Floor, "floor");
    against(Bare, "tcp");
    if (design) {
        figuresOf(DesignFloor, "design");
        against(DesignFloor, "design");
    }
}

// The contenders of a throughput comparison, by place.
enum ThroughputContender : size_t { BridgeWriters, GroupCommit, Gathering, MutexWrite };

// Writers threads write perWriter blocks each to one socket while a reader takes every byte:
// through one gathering writer (of the kind given), or, without one, each with a write() of its
// own per block under a mutex.
bool rawPass(SocketPair& sockets, std::vector<unsigned char> const& bytes, int perWriter,
             GatheringSocketWriter* gatherer)
{
    long long const total = static_cast<long long>(perWriter) * Writers * static_cast<long long>(bytes.size());
    std::mutex plainLock;
    bool complete = false;
    std::thread reader([&] {
        std::vector<unsigned char> buffer(65536);
        for (long long left = total; left > 0;) {
            ssize_t got = read(sockets.b, buffer.data(), static_cast<size_t>(std::min<long long>(left, 65536)));
            if (got <= 0)
                return;
            left -= got;
        }
        complete = true;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < Writers; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < perWriter; ++i) {
                if (gatherer != nullptr) {
                    gatherer->write(bytes.data(), bytes.size());
                } else {
                    std::lock_guard<std::mutex> lock(plainLock);
                    SocketPair::writeAll(sockets.a, bytes.data(), bytes.size());
                }
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    reader.join();
    return complete;
}

// The bytes that all writers together write in one pass of a throughput contender.
int passBytes(int messageSize)
{
    return messageSize < 1024 ? 1 << 19 : 1 << 22;
}

void BM_Throughput(benchmark::State& state)
{
    int const size = static_cast<int>(state.range(0));
    int const perWriter = std::max(64, passBytes(size) / size / Writers);
    long long const total = static_cast<long long>(perWriter) * Writers * size;
    BridgedConnection bridged;
    SocketPair sockets;
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0x3C);
    auto bridgePass = [&] {
        std::vector<std::thread> writers;
        for (int t = 0; t < Writers; ++t)
            writers.emplace_back([&] {
                for (int i = 0; i < perWriter; ++i)
                    bridged.sink(bytes);
            });
        for (std::thread& writer : writers)
            writer.join();
        return bridged.serverPeer->waitFor(total);
    };
    auto gatheringPass = [&](GatheringSocketWriter::Returns returns) {
        GatheringSocketWriter gatherer(sockets.a, returns);
        return rawPass(sockets, bytes, perWriter, &gatherer);
    };
    std::vector<Contender> contenders;
    contenders.emplace_back(bridgePass, bridged.sockets());
    contenders.emplace_back([&] { return gatheringPass(GatheringSocketWriter::Returns::WhenSent); },
                            std::vector<int>{sockets.a, sockets.b});
    contenders.emplace_back([&] { return gatheringPass(GatheringSocketWriter::Returns::AsSoonAsGathered); },
                            std::vector<int>{sockets.a, sockets.b});
    contenders.emplace_back([&] { return rawPass(sockets, bytes, perWriter, nullptr); },
                            std::vector<int>{sockets.a, sockets.b});
    PairedRounds const rounds = runRounds(state, contenders);
    for (Contender const& contender : contenders) {
        if (contender.failed()) {
            state.SkipWithError("a peer did not receive every byte");
            return;
        }
    }
    double const messages = static_cast<double>(perWriter) * Writers;
    auto& counters = state.counters;
    auto figuresOf = [&](size_t place, std::string const& name) {
        counters[name + "_MB/s"] = static_cast<double>(total) / rounds.median(place);
        counters[name + "_wakeups"] = contenders[place].wakeUps() / messages;
        if (place != BridgeWriters)
            counters[name + "_ratio"] = rounds.medianRatio(place, BridgeWriters);
    };
    figuresOf(BridgeWriters, "bridge");
    figuresOf(GroupCommit, "group");
    figuresOf(Gathering, "gather");
    figuresOf(MutexWrite, "mutex");
}

BENCHMARK(BM_RoundTrip)->Arg(16)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
// Small messages take long passes, so they get fewer rounds and fewer bytes per pass.
BENCHMARK(BM_Throughput)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();
BENCHMARK(BM_Throughput)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(16)->UseRealTime();

// The labelled lines, from the figures of the table. A benchmark that failed gets its goal lines
// with the failure in place of the figures, so that the list of goals shows it.
class FigureLines {
public:
    explicit FigureLines(FigureReporter const& figures) : m_figures(figures) {}

    // False when the benchmark failed.
    bool roundTrip(long size) const
    {
        std::string const name = "BM_RoundTrip/" + std::to_string(size);
        auto figure = [&](char const* counter) { return m_figures.counter(name, counter); };
        if (size < DesignFloorFrom) {
            char const* goal = "added over the floor peer: %s (goal <= 3 us)";
            if (!ran(name, "bridge round trip " + std::to_string(size) + " B: ", {goal}))
                return !m_figures.failed(name);
            std::printf("bridge round trip %ld B: added over the floor peer: %.1f us (goal <= 3 us); %.2f x the floor; "
                        "bridge %.1f us (p99 %.1f), %.1f wake-ups; floor %.1f us (p99 %.1f), %.1f wake-ups; "
                        "bare TCP %.1f us, %.1f wake-ups\n",
                        size, figure("floor_added_us"), figure("floor_ratio"), figure("bridge_us"),
                        figure("bridge_p99_us"), figure("bridge_wakeups"), figure("floor_us"), figure("floor_p99_us"),
                        figure("floor_wakeups"), figure("tcp_us"), figure("tcp_wakeups"));
            return true;
        }
        if (!ran(name, "bridge round trip " + std::to_string(size) + " B",
                 {" vs the design floor peer: %s (goal <= 1.3 x, wake-ups <= the design floor's + 1)",
                  ": sends per round trip: %s (goal <= 4)"}))
            return !m_figures.failed(name);
        std::printf("bridge round trip %ld B vs the design floor peer: %.2f x (wake-ups %.1f against %.1f) "
                    "(goal <= 1.3 x, wake-ups <= %.1f + 1); added %.1f us; bridge %.1f us (p99 %.1f); "
                    "design floor %.1f us (p99 %.1f); bare TCP %.1f us\n",
                    size, figure("design_ratio"), figure("bridge_wakeups"), figure("design_wakeups"),
                    figure("design_wakeups"), figure("design_added_us"), figure("bridge_us"), figure("bridge_p99_us"),
                    figure("design_us"), figure("design_p99_us"), figure("tcp_us"));
        std::printf("bridge round trip %ld B: sends per round trip: %.1f (goal <= 4); receives %.1f; "
                    "the design floor peer's: %.1f sends, %.1f receives\n",
                    size, figure("bridge_sends"), figure("bridge_receives"), figure("design_sends"),
                    figure("design_receives"));
        std::printf("bridge round trip %ld B vs the floor peer (one hand-over per side, one send per message): "
                    "%.2f x (comparison); added %.1f us; floor %.1f us, %.1f wake-ups\n",
                    size, figure("floor_ratio"), figure("floor_added_us"), figure("floor_us"), figure("floor_wakeups"));
        return true;
    }

    // False when the benchmark failed.
    bool throughput(int size) const
    {
        std::string const name = "BM_Throughput/" + std::to_string(size);
        char const* const goal = size == 4096 ? "0.9" : "0.95";
        std::string const label = "bridge throughput, " + std::to_string(Writers) + " threads x " +
                                  std::to_string(size) + " B, vs the group-commit peer: ";
        if (!ran(name, label, {std::string("%s (goal >= ") + goal + ")"}))
            return !m_figures.failed(name);
        auto figure = [&](char const* counter) { return m_figures.counter(name, counter); };
        std::printf("%s%.2f (goal >= %s); bridge %.1f MB/s, %.2f wake-ups per message; "
                    "group-commit %.1f MB/s, %.2f wake-ups per message\n",
                    label.c_str(), figure("group_ratio"), goal, figure("bridge_MB/s"), figure("bridge_wakeups"),
                    figure("group_MB/s"), figure("group_wakeups"));
        std::printf("bridge throughput, %d threads x %d B, vs the gathering peer (returns once gathered): %.2f "
                    "(comparison); %.1f MB/s, %.2f wake-ups per message\n",
                    Writers, size, figure("gather_ratio"), figure("gather_MB/s"), figure("gather_wakeups"));
        std::printf("bridge throughput, %d threads x %d B, vs mutex + write() per message: %.2f (comparison); "
                    "%.1f MB/s, %.2f wake-ups per message\n",
                    Writers, size, figure("mutex_ratio"), figure("mutex_MB/s"), figure("mutex_wakeups"));
        return true;
    }

private:
    // True when the benchmark ran; when it failed, prints each goal line (label, then the goal
    // with %s for the figure) with the failure as its figure.
    bool ran(std::string const& name, std::string const& label, std::vector<std::string> const& goals) const
    {
        if (m_figures.ran(name))
            return true;
        std::string message;
        if (m_figures.failed(name, &message)) {
            std::string const figure = "failed (" + message + ")";
            for (std::string const& goal : goals)
                std::printf("%s%s\n", label.c_str(), fill(goal, figure).c_str());
        }
        return false;
    }
    static std::string fill(std::string text, std::string const& figure)
    {
        auto const at = text.find("%s");
        return at == std::string::npos ? text : text.replace(at, 2, figure);
    }

    FigureReporter const& m_figures;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    FigureLines const lines(reporter);
    bool passed = true;
    for (long size : {16L, 1024L, 65536L})
        passed = lines.roundTrip(size) && passed;
    for (int size : {4096, 64})
        passed = lines.throughput(size) && passed;
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
