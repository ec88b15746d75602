/*
 * Connects tests to a scripted peer process and sets aside a loopback port that refuses
 * connections. PythonPeer starts the process first and then waits for its port, so m_process must
 * stay declared before m_port.
 */
#include "PythonPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace {

// Applies to the wait for the port and to each wait for a line.
constexpr int kLineTimeoutMs = 10000;

}  // namespace

// Python's warnings stay on the test's stderr, out of the peer's report lines.
PythonPeer::PythonPeer(std::vector<std::string> const& args)
    : m_process("tests/Streams/support/peer.py", args, PeerProcess::KeepErrors),
      m_port(m_process.reportedPort(kLineTimeoutMs))
{
}

std::vector<std::string> PythonPeer::nextLine()
{
    std::string text;
    if (!m_process.nextLine(text, kLineTimeoutMs))
        return {};
    std::istringstream line(text);
    std::vector<std::string> words;
    for (std::string w; line >> w;)
        words.push_back(w);
    return words;
}

RefusingPort::RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(-1)
{
    // The zeroed port lets the kernel pick a free one, which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    m_port = ntohs(address.sin_port);
}

// Closing the socket gives the port up for others to bind.
RefusingPort::~RefusingPort()
{
    ::close(m_fd);
}
