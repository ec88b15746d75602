#include "PythonPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

constexpr int kLineTimeoutMs = 10000;

std::string scriptPath()
{
    return (std::filesystem::path(__FILE__).parent_path() / "peer.py").string();
}

}  // namespace

PythonPeer::PythonPeer(std::vector<std::string> const& args) : m_pid(-1), m_toChild(-1), m_fromChild(-1), m_port(-1)
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);

    std::vector<std::string> words{"python3", scriptPath()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int const spawned = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_toChild = input[1];
    m_fromChild = output[0];
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start python3");
    }
    std::vector<std::string> first = nextLine();
    if (first.size() == 2 && first[0] == "port")
        m_port = std::stoi(first[1]);
}

PythonPeer::~PythonPeer()
{
    ::close(m_toChild);
    ::close(m_fromChild);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::vector<std::string> PythonPeer::nextLine()
{
    for (;;) {
        size_t const end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::istringstream line(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
            std::vector<std::string> words;
            for (std::string w; line >> w;)
                words.push_back(w);
            return words;
        }
        pollfd entry{m_fromChild, POLLIN, 0};
        if (::poll(&entry, 1, kLineTimeoutMs) <= 0)
            return {};
        char chunk[256];
        ssize_t const got = ::read(m_fromChild, chunk, sizeof chunk);
        if (got <= 0)
            return {};
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

RefusingPort::RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(-1)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    ::close(m_fd);
}
