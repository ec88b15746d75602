/*
 * Carries out socket operations as system calls on one shared descriptor, m_descriptor. create()
 * or adoptConnection() puts a descriptor there; the calls that work on the socket then hold a
 * SocketDescriptor::Use until they return, because close() may come from another thread in the
 * meantime. A client goes from create() to connect(), a server from create() through bind() and
 * listen() to accept(), which hands each new connection to a second object. Both kinds of write
 * end in sendAll(), while read() and accept() first wait for readiness when m_timeout is positive.
 * Failures leave as exceptions, and a local close is told apart from a system error.
 */
#include "Streams/PlainSocketImpl.h"

#include "Streams/Exception.h"
#include "Streams/IOException.h"
#include "Streams/SocketError.h"
#include "Streams/SocketException.h"
#include "Streams/SocketWait.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The protocol level of the TCP options, as the protocol database names it.
int tcpLevel()
{
    protoent entry{};
    protoent* found = nullptr;
    char buffer[1024];
    // A lookup that finds no entry can still return 0, so found is tested as well; without an
    // entry the constant below serves.
    if (getprotobyname_r("TCP", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->p_proto;
    return IPPROTO_TCP;
}

std::string systemText(int error)
{
    char buffer[256];
    // This strerror_r returns the text's address, which need not lie in buffer, so the result is
    // used and not buffer itself. The std::string copies it before buffer goes out of scope.
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

PlainSocketImpl::PlainSocketImpl() : m_timeout(0), m_flag(false)
{
}

PlainSocketImpl::~PlainSocketImpl() = default;

void PlainSocketImpl::setSocketOption(int level, int name, void const* value, socklen_t size, char const* failure)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    if (::setsockopt(use.fd(), level, name, value, size) != 0)
        raiseSocketException(failure);
}

void PlainSocketImpl::getSocketOption(int level, int name, void* value, socklen_t size, char const* failure)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    // The system writes the length back through &size, which changes only this method's own copy.
    if (::getsockopt(use.fd(), level, name, value, &size) != 0)
        raiseSocketException(failure);
}

void PlainSocketImpl::setOption(int id, int value, int)
{
    switch (id) {
    case TCP_NODELAY_OPTION: {
        int const on = value != 0;
        setSocketOption(tcpLevel(), TCP_NODELAY, &on, sizeof on, "setsockopt (..., TCP_NODELAY, ...)");
        return;
    }
    case SO_KEEPALIVE_OPTION: {
        int const on = value != 0;
        setSocketOption(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on, "setsockopt (..., SO_KEEPALIVE, ...)");
        return;
    }
    case SO_BINDADDR_OPTION:
        // This call must not return: there is no break, and control would run on into the
        // SO_LINGER case.
        raiseSocketCondition("Cannot re-bind socket");
    case SO_LINGER_OPTION: {
        // Zero turns lingering off; other values turn it on with their low 16 bits as seconds. So
        // 10 gives {1, 10}, and 70000 gives {1, 4464}.
        linger const l{value != 0, value & 0xFFFF};
        setSocketOption(SOL_SOCKET, SO_LINGER, &l, sizeof l, "setsockopt (..., SO_LINGER, ...)");
        return;
    }
    case SO_TIMEOUT_OPTION:
        // No system option is set. accept() and read() copy m_timeout once as they start, so a new
        // value leaves a wait already under way unchanged.
        m_timeout = checkedTimeout(value);
        return;
    case FLAG_OPTION:
        m_flag = value != 0;
        return;
    default:
        throw SocketException(("unrecognized TCP option: " + std::to_string(id)).c_str());
    }
}

int PlainSocketImpl::getOption(int id)
{
    switch (id) {
    case TCP_NODELAY_OPTION: {
        int on = 0;
        getSocketOption(tcpLevel(), TCP_NODELAY, &on, sizeof on, "getsockopt (..., TCP_NODELAY, ...)");
        return on != 0 ? 1 : 0;
    }
    case SO_BINDADDR_OPTION: {
        SocketDescriptor::Use use(m_descriptor);
        if (!use)
            raiseSocketCondition("Socket closed");
        SocketAddress local;
        if (::getsockname(use.fd(), local.get(), local.lengthField()) != 0)
            raiseSocketException("getsockname");
        if (local.family() != AF_INET)
            return -1;
        uint32_t const bound = ntohl(static_cast<uint32_t>(local.address().getAddressULong()));
        return bound == 0 ? -1 : static_cast<int>(bound);
    }
    case SO_LINGER_OPTION: {
        linger l{};
        getSocketOption(SOL_SOCKET, SO_LINGER, &l, sizeof l, "getsockopt (..., SO_LINGER, ...)");
        // A result of 0 means either that lingering is off or that it is on with a time of 0.
        return l.l_onoff != 0 ? l.l_linger : 0;
    }
    case SO_TIMEOUT_OPTION:
        return m_timeout;
    case FLAG_OPTION:
        return m_flag ? 1 : 0;
    default:
        raiseSocketCondition("invalid option");
    }
}

void PlainSocketImpl::create(VL_InetAddress const& address, bool stream)
{
    m_address = address;
    // SOCK_CLOEXEC marks the descriptor in the same call that makes it, so a program started by
    // another thread at that moment can't inherit it.
    int const fd = ::socket(address.getInetFamily(), (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                            stream ? IPPROTO_TCP : 0);
    if (fd < 0)
        raiseSocketException("create");
    // The descriptor must be adopted before the option is set, since setSocketOption() works
    // through m_descriptor. If the option then fails, the descriptor already has an owner that
    // will close it.
    m_descriptor.adopt(fd);
    int const one = 1;
    setSocketOption(SOL_SOCKET, SO_REUSEADDR, &one, sizeof one, "setsockopt (..., SO_REUSEADDR, ...)");
}

void PlainSocketImpl::connect(UTL_String const& host, int port)
{
    VL_InetAddress address;
    try {
        // Only the lookup is inside the try block. The connect below closes the socket itself when
        // it fails.
        address = VL_InetAddress::getByName(host);
    } catch (UnknownHostException const& e) {
        close();
        throw UnknownHostException(e.getMessage());
    }
    connect(address, port);
}

void PlainSocketImpl::connect(VL_InetAddress const& address, int port)
{
    connect(address, port, NoTimeLimit);
}

void PlainSocketImpl::connect(VL_InetAddress const& address, int port, unsigned int ms)
{
    try {
        // When the handler runs, unwinding has already ended the Use held in connectAddress(), so
        // this thread no longer holds the descriptor it closes. Throwing a new IOException also
        // reduces any derived type to the plain one.
        connectAddress(address, port, ms);
    } catch (IOException const& e) {
        close();
        throw IOException(e.getMessage());
    }
}

void PlainSocketImpl::connectAddress(VL_InetAddress const& address, int port, unsigned int ms)
{
    m_address = address;
    m_port = port;
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    SocketAddress const remote(address, port);
    int const result = ms == NoTimeLimit ? ::connect(use.fd(), remote.get(), remote.length())
                                         : connectWithin(use.fd(), remote.get(), remote.length(), ms);
    if (result != 0)
        raiseSocketException("connect");
    // A port of 0 means bind() has not recorded one, so the system picked it during the connect
    // and has to be asked. A port recorded by bind() is kept.
    if (m_localPort == 0) {
        SocketAddress local;
        if (::getsockname(use.fd(), local.get(), local.lengthField()) != 0)
            raiseSocketException("getsockname");
        m_localPort = local.port();
    }
    socketIsOpen();
}

// Follows the convention of connect(2), 0 or -1 with the reason in errno, so that connectAddress()
// can treat both ways of connecting alike. The failure paths may leave the descriptor
// non-blocking; connect() closes it after such a failure.
int PlainSocketImpl::connectWithin(int fd, sockaddr const* remote, socklen_t length, unsigned int ms)
{
    int const flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return -1;
    // Interrupted, a non-blocking connect goes on by itself, as one in progress does.
    if (::connect(fd, remote, length) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return -1;
        // The wait takes an int, so a limit of 3000000000 ms is cut to 2147483647. With ms = 0
        // there is no wait at all, and a connection not made at once counts as timed out.
        int const wait = static_cast<int>(std::min<unsigned int>(ms, std::numeric_limits<int>::max()));
        int const ready = wait > 0 ? waitWritable(fd, wait) : 0;
        if (ready < 0)
            return -1;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        // Being writable only shows that the attempt has ended, not how. SO_ERROR holds the
        // outcome, which is moved to errno for the caller.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return -1;
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    // Blocking mode has to come back: without a time-out, read() relies on recv() to wait for
    // data, and a non-blocking one would fail at once when none is there.
    return ::fcntl(fd, F_SETFL, flags);
}

void PlainSocketImpl::bind(VL_InetAddress const& address, int port)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    SocketAddress const local(address, port);
    if (::bind(use.fd(), local.get(), local.length()) != 0)
        raiseSocketException("bind");
    int bound = port;
    // Port 0 lets the system choose a free port, which is then read back. The fields below change
    // only after success; connectAddress() tests m_localPort, and accept() passes it on to
    // accepted sockets.
    if (port == 0) {
        SocketAddress actual;
        if (::getsockname(use.fd(), actual.get(), actual.lengthField()) != 0)
            raiseSocketException("getsockname");
        bound = actual.port();
    }
    m_localPort = bound;
    m_address = address;
}

void PlainSocketImpl::listen(int backlog)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    if (::listen(use.fd(), backlog) != 0)
        raiseSocketException("Socket listen failed");
}

void PlainSocketImpl::raiseWaitFailure(SocketDescriptor::Use const& use, char const* failure)
{
    // The close is checked first, because a shutdown from another thread makes the wait or the
    // accept fail too, and the system's error would then hide the real cause.
    if (use.closedMeanwhile())
        raiseSocketCondition("Socket was closed");
    raiseSocketException(failure);
}

void PlainSocketImpl::accept(SocketImpl* s)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    // The cast gives null both for a null s and for a SocketImpl of another class, so both raise
    // the same exception.
    PlainSocketImpl* const target = dynamic_cast<PlainSocketImpl*>(s);
    if (target == nullptr)
        throw NullPointerException("accept");
    int const timeout = m_timeout;
    if (timeout > 0) {
        int const ready = waitReadable(use.fd(), timeout);
        if (ready < 0)
            raiseWaitFailure(use, "Accept failed");
        if (ready == 0)
            throw InterruptedIOException("Accept timed out");
    }
    SocketAddress peer;
    int fd;
    // accept4() overwrites the length with the size of the peer's address, so each attempt must
    // set it to the full capacity again. A signal only restarts the call.
    do {
        *peer.lengthField() = sizeof(sockaddr_storage);
        fd = ::accept4(use.fd(), peer.get(), peer.lengthField(), SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        raiseWaitFailure(use, "Accept failed");
    // The accepted socket shares the listener's local port, so no further getsockname() is needed.
    target->adoptConnection(fd, peer, m_localPort);
}

// Runs on the object that receives the connection, not on the listener, and takes over ownership
// of fd.
void PlainSocketImpl::adoptConnection(int fd, SocketAddress const& peer, int localPort)
{
    m_descriptor.adopt(fd);
    m_address = peer.address();
    m_port = peer.port();
    m_localPort = localPort;
    socketIsOpen();
}

InputStream* PlainSocketImpl::getInputStream()
{
    // The lock makes two threads asking for the first time get the same stream. The stream belongs
    // to this object and points back to it, so the caller must neither delete it nor use it after
    // this object is gone.
    std::lock_guard<std::mutex> hold(m_streamLock);
    if (!m_input)
        m_input = std::make_unique<ImplInputStream<PlainSocketImpl>>(this);
    return m_input.get();
}

OutputStream* PlainSocketImpl::getOutputStream()
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    if (!m_output)
        m_output = std::make_unique<ImplOutputStream<PlainSocketImpl>>(this);
    return m_output.get();
}

int PlainSocketImpl::getDescriptor()
{
    // No Use outlives this call, so the number may be closed, and given out again by the system,
    // while the caller still has it.
    return m_descriptor.get();
}

int PlainSocketImpl::available() const
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        raiseSocketCondition("Socket closed");
    int count = 0;
    if (::ioctl(use.fd(), FIONREAD, &count) != 0)
        raiseSocketException("Socket ioctl failed");
    return count;
}

int PlainSocketImpl::read(unsigned char* b, int off, int n)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        throw SocketException("Socket closed");
    if (off < 0 || n < 0)
        throw ArrayIndexOutOfBoundsException("socketRead");
    // Has to return before recv(): a request for 0 bytes would yield 0, which is taken below for
    // the peer's close.
    if (n == 0)
        return 0;
    int const timeout = m_timeout;
    if (timeout > 0) {
        int const ready = waitReadable(use.fd(), timeout);
        if (ready < 0)
            throw SocketException(use.closedMeanwhile() ? "Socket was closed" : "Socket read failed");
        if (ready == 0)
            throw InterruptedIOException("Read timed out");
    }
    ssize_t got;
    do {
        got = ::recv(use.fd(), b + off, static_cast<size_t>(n), 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        return static_cast<int>(got);
    // Saved at once, since later calls may change errno. It has a meaning only when got is
    // negative.
    int const error = errno;
    // Comes before the EOF test because a shutdown by this side also makes recv() return 0.
    if (use.closedMeanwhile())
        throw SocketException("Socket was closed");
    if (got == 0)
        throw SocketException("EOF");
    throw SocketException(systemText(error).c_str());
}

void PlainSocketImpl::write(unsigned char const* b, int off, int n)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        throw SocketException("Socket closed");
    if (b == nullptr)
        throw NullPointerException("socketWrite");
    if (off < 0 || n < 0)
        throw ArrayIndexOutOfBoundsException("socketWrite");
    // iovec has no const form, but sending only reads the bytes. With n = 0, sendAll() returns
    // without a system call.
    iovec piece{const_cast<unsigned char*>(b + off), static_cast<size_t>(n)};
    sendAll(use, &piece, 1);
}

void PlainSocketImpl::writeGathered(GatherPiece const* pieces, int count)
{
    SocketDescriptor::Use use(m_descriptor);
    if (!use)
        throw SocketException("Socket closed");
    // All pieces are checked before the first byte goes out. Lengths get a pass of their own, so a
    // negative length anywhere is reported ahead of a null pointer in an earlier piece.
    for (int i = 0; i < count; ++i) {
        if (pieces[i].length < 0)
            throw ArrayIndexOutOfBoundsException("socketWrite");
    }
    for (int i = 0; i < count; ++i) {
        // A null pointer is accepted with length 0, because sendAll() skips empty pieces.
        if (pieces[i].bytes == nullptr && pieces[i].length > 0)
            throw NullPointerException("socketWrite");
    }
    // Up to 16 pieces need no heap allocation. The copy is required in any case, since sendAll()
    // changes the entries as it goes; onHeap is declared out here so that it lives until the
    // sending is done.
    constexpr int StackPieces = 16;
    iovec onStack[StackPieces];
    std::vector<iovec> onHeap;
    iovec* vectors = onStack;
    if (count > StackPieces) {
        onHeap.resize(static_cast<size_t>(count));
        vectors = onHeap.data();
    }
    for (int i = 0; i < count; ++i)
        vectors[i] = {const_cast<unsigned char*>(pieces[i].bytes), static_cast<size_t>(pieces[i].length)};
    sendAll(use, vectors, count);
}

void PlainSocketImpl::sendAll(SocketDescriptor::Use const& use, iovec* pieces, int count)
{
    for (;;) {
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return;
        msghdr message{};
        message.msg_iov = pieces;
        // The system refuses more than IOV_MAX pieces in a call. Where that is 1024, 2500 pieces
        // need at least three calls.
        message.msg_iovlen = static_cast<size_t>(std::min(count, IOV_MAX));
        // MSG_NOSIGNAL turns a write to a broken connection into the error EPIPE instead of a
        // SIGPIPE, which by default ends the process.
        ssize_t const put = ::sendmsg(use.fd(), &message, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw SocketException(systemText(errno).c_str());
        }
        if (put == 0)
            throw SocketException("Socket write failed");
        // Steps over what was sent. With pieces of 10 and 20 bytes and put = 15, the first is used
        // up, and the second moves on by 5 and keeps 15 for the next round.
        for (auto left = static_cast<size_t>(put); left > 0;) {
            size_t const taken = std::min(left, pieces->iov_len);
            pieces->iov_base = static_cast<unsigned char*>(pieces->iov_base) + taken;
            pieces->iov_len -= taken;
            left -= taken;
            if (pieces->iov_len == 0) {
                ++pieces;
                --count;
            }
        }
    }
}

void PlainSocketImpl::close()
{
    m_descriptor.close();
    socketIsClosed();
}

void PlainSocketImpl::RaiseSocketException(int error)
{
    std::printf("PlainSocketImpl::RaiseSocketException() error = %d\n", error);
    if (error == ECONNREFUSED)
        std::printf("PlainSocketImpl::RaiseSocketException() ECONNREFUSED\n");
    // Flushed before the exception is raised, so the lines are out even if the process then ends
    // abnormally.
    std::fflush(stdout);
    raiseSocketError(error, "Socket error occurred");
}
