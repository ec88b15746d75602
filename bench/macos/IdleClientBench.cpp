// The real client in an idle session: the Python test host attaches a session and opens no window,
// then the client's CPU time and wake-ups (context switches of all its threads) are counted over
// 30 s (goals: 0 % CPU, fewer than 5 wake-ups a second). Runs on the X server that make bench
// gives it. --client=PATH measures another build of the client; --seconds=N another span.
// Prints the figures as labelled lines, and each thread's share after them.

#include "tests/support/PeerProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ThreadFigures {
    std::string name;
    long long ticks = 0;
    long long switches = 0;
};

// CPU ticks and context switches of each thread of the process, by thread id.
std::map<int, ThreadFigures> sample(pid_t pid)
{
    std::map<int, ThreadFigures> threads;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const int tid = std::atoi(entry.path().filename().c_str());
        ThreadFigures figures;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        figures.name = text.substr(text.find('(') + 1, close - text.find('(') - 1);
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // Fields after the name: state is the first; utime and stime are the 12th and 13th.
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12 || i == 13)
                figures.ticks += std::atoll(field.c_str());
        }
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                figures.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
        }
        threads[tid] = figures;
    }
    return threads;
}

std::string argument(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(name + "=", 0) == 0)
            return arg.substr(name.size() + 1);
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string client = argument(argc, argv, "--client", IDLE_CLIENT);
    const int seconds = std::atoi(argument(argc, argv, "--seconds", "30").c_str());
    PeerProcess host({"python3", IDLE_HOST, "--port", "0", "--deadline", std::to_string(seconds + 90)},
                     PeerProcess::KeepErrors);
    std::string port;
    if (!host.lineStartingWith("port ", port)) {
        std::fprintf(stderr, "The test host did not start.\n");
        return 1;
    }
    char home[] = "/tmp/idle_client_bench.XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("HOME", home, 1);
    const std::string address = "127.0.0.1:" + port;
    std::vector<char*> clientArgv{const_cast<char*>(client.c_str()), const_cast<char*>("-h"),
                                  const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, client.c_str(), nullptr, nullptr, clientArgv.data(), environ) != 0) {
        std::fprintf(stderr, "Could not start %s.\n", client.c_str());
        return 1;
    }
    std::string session;
    const bool attached = host.lineStartingWith("attached", session, 60000);
    int status = 1;
    if (attached) {
        // The start's own work (fonts, the first pings) settles first.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto before = sample(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const auto after = sample(pid);
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long long ticks = 0;
        long long switches = 0;
        std::vector<std::string> perThread;
        for (const auto& [tid, figures] : after) {
            auto was = before.find(tid);
            const long long t = figures.ticks - (was != before.end() ? was->second.ticks : 0);
            const long long s = figures.switches - (was != before.end() ? was->second.switches : 0);
            ticks += t;
            switches += s;
            char line[160];
            std::snprintf(line, sizeof line, "  thread %d (%s): %.2f %% CPU, %.1f wake-ups/s", tid, figures.name.c_str(),
                          100.0 * static_cast<double>(t) / static_cast<double>(sysconf(_SC_CLK_TCK)) / spent,
                          static_cast<double>(s) / spent);
            perThread.push_back(line);
        }
        std::printf("idle client CPU, session without a window, over %d s: %.2f %% (goal 0 %%)\n", seconds,
                    100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / spent);
        std::printf("idle client wake-ups, session without a window, over %d s: %.1f /s (goal < 5)\n", seconds,
                    static_cast<double>(switches) / spent);
        for (const auto& line : perThread)
            std::printf("%s\n", line.c_str());
        status = 0;
    } else {
        std::fprintf(stderr, "The client's session was not attached within 60 s.\n");
    }
    kill(pid, SIGTERM);
    int ignored = 0;
    waitpid(pid, &ignored, 0);
    host.wait(20000);
    fs::remove_all(home);
    return status;
}
