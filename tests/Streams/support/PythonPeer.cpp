#include "PythonPeer.h"

#include "tests/support/SourceTree.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace {

constexpr int kLineTimeoutMs = 10000;

// "python3 peer.py args..." with the script beside this file.
std::vector<std::string> peerCommand(std::vector<std::string> const& args)
{
    std::vector<std::string> words{"python3", sourceTreePath("tests/Streams/support/peer.py")};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace

// Python's warnings stay on the test's stderr, out of the peer's report lines.
PythonPeer::PythonPeer(std::vector<std::string> const& args)
    : m_process(peerCommand(args), PeerProcess::KeepErrors)
{
    std::vector<std::string> first = nextLine();
    if (first.size() == 2 && first[0] == "port")
        m_port = std::stoi(first[1]);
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
