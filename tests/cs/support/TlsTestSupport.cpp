/*
 * Builds the two ends of TLS connections for tests: connections on loopback sockets, a Python
 * process as the remote peer, and an OpenSSL client working on a connection's own descriptor. A
 * test follows the Python peer through the lines it prints. A server, peer or handshake that does
 * not start throws instead of recording a failure, so the test goes no further.
 */
#include "tests/cs/support/TlsTestSupport.h"

#include "Streams/ServerSocket.h"
#include "Streams/Socket.h"
#include "Streams/WireEncoding.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/connection/CS_Connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <stdexcept>

namespace {

void appendInt(std::vector<unsigned char>& out, int value)
{
    unsigned char encoded[5];
    // The encoding varies in length, so only the bytes it reports as used are appended.
    int const length = wire::encodeInt(value, encoded);
    out.insert(out.end(), encoded, encoded + length);
}

void appendShort(std::vector<unsigned char>& out, int value)
{
    // High byte first: 39, the length of the class name in hostHandshake, becomes 00 27.
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

} // namespace

ServerScope::ServerScope()
{
    // Writing to a socket the peer has closed would otherwise end the whole test process; with the
    // signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    if (!CS_ComponentServer::initialize(0, 0))
        throw std::runtime_error("the component server does not start");
}

ServerScope::~ServerScope()
{
    CS_ComponentServer::shutdown();
}

CS_RCPtr<CS_Connection*> connectionTo(int port, wchar_t const* host)
{
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    connection->connect(L"127.0.0.1", port, corvane::ProtocolNegotiator::kClientRequest);
    connection->setConnectionParameters(host, port);
    return connection;
}

CS_RCPtr<CS_Connection*> acceptedConnection(ServerSocket& listener)
{
    CS_RCPtr<CS_Connection*> connection = CS_Connection::create();
    connection->acceptSocket(listener.accept());
    return connection;
}

void destroyConnection(CS_RCPtr<CS_Connection*> const& connection)
{
    if (!connection.isNull())
        CS_Connection::destroy(connection, true);
}

TlsPeer::TlsPeer(std::vector<std::string> const& args) : m_process("tests/cs/support/tls_peer.py", args)
{
    // Only a server has a port to report; in other modes the port stays -1.
    if (!args.empty() && args[0] == "server") {
        m_port = m_process.reportedPort();
        if (m_port < 0)
            throw std::runtime_error("the TLS peer did not start: " + m_process.pending());
    }
}

std::string TlsPeer::next(std::string const& word)
{
    std::string rest;
    // The added blank keeps a word from matching a longer one that begins with it. A matching line
    // with nothing after the blank also gives "".
    if (!m_process.lineStartingWith(word + " ", rest))
        return "";
    return rest;
}

bool TlsPeer::saw(std::string const& word)
{
    std::string line;
    // Lines are used up as they are read, up to and including the match, so a later call sees only
    // what follows. Words must be asked for in the order they are printed.
    while (m_process.nextLine(line)) {
        if (line == word || line.rfind(word + " ", 0) == 0)
            return true;
    }
    return false;
}

std::unique_ptr<TlsPeer> pythonServer(TestCertificates::Issued const& certificate, std::string const& send,
                                      std::string const& then, std::vector<std::string> const& more)
{
    std::vector<std::string> args = {"server", "--cert", certificate.chain, "--key", certificate.key, "--then", then};
    if (!send.empty())
        args.insert(args.end(), {"--send", send});
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<TlsPeer>(args);
}

// The context is declared, and so created, before the session that needs it. A new client context
// does not verify the peer's certificate, which lets test certificates pass.
ClientSession::ClientSession(CS_Connection* connection)
    : m_context(SSL_CTX_new(TLS_client_method())), m_ssl(SSL_new(m_context))
{
    // SSL_set_fd does not take over the descriptor, so the connection still owns and closes it.
    SSL_set_fd(m_ssl, connection->toDescriptor());
    if (SSL_connect(m_ssl) != 1) {
        ERR_print_errors_fp(stderr);
        throw std::runtime_error("the test's TLS handshake failed");
    }
}

ClientSession::~ClientSession()
{
    // There is no SSL_shutdown first, so the other side gets no close_notify from this session.
    SSL_free(m_ssl);
    SSL_CTX_free(m_context);
}

std::string toHex(std::vector<unsigned char> const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0xf];
    }
    return hex;
}

std::string toHex(std::string const& bytes)
{
    return toHex(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::vector<unsigned char> fromHex(std::string const& hex)
{
    std::vector<unsigned char> bytes;
    // A lone dash stands for no bytes at all.
    if (hex == "-")
        return bytes;
    // Takes whole pairs only: "0a1" gives the single byte 0a.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<unsigned char> patternBytes(size_t n, unsigned char seed)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>((i + seed) % 251);
    return bytes;
}

std::vector<unsigned char> hostHandshake(std::vector<unsigned char> const& cookie, unsigned int hostId,
                                         unsigned int rangeStart, unsigned int rangeEnd)
{
    std::string const connectionClass = "Corvane::ComponentServer::CS_Connection";
    std::vector<unsigned char> out(cookie);
    // The version map holds one entry: this count, the name with its length, then four shorts.
    appendInt(out, 1);
    appendShort(out, static_cast<int>(connectionClass.size()));
    out.insert(out.end(), connectionClass.begin(), connectionClass.end());
    for (int part : {4, 0, 1, 0})
        appendShort(out, part);
    // The second message starts here, with the cookie repeated; both go into one vector, so a test
    // can send them in a single write.
    out.insert(out.end(), cookie.begin(), cookie.end());
    out.push_back(1);
    for (unsigned int value : {hostId, rangeStart, rangeEnd})
        appendInt(out, static_cast<int>(value));
    return out;
}
