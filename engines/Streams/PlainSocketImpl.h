#pragma once
// The stream socket implementation over BSD sockets: connect, bind, listen, accept, reads with
// an optional time-out, complete writes, the socket options, and a close that may come from
// any thread while others read or write.

#include "Streams/ImplInputStream.h"
#include "Streams/SocketAddress.h"
#include "Streams/SocketDescriptor.h"
#include "Streams/SocketImpl.h"

#include <sys/uio.h>

#include <atomic>
#include <memory>
#include <mutex>

class PlainSocketImpl : public SocketImpl {
public:
    PlainSocketImpl();
    // Deletes the streams and closes a descriptor the owner left open.
    ~PlainSocketImpl() override;

    // Options: see SocketOptions. An unknown id raises SocketException
    // "unrecognized TCP option: <id>" when set and "invalid option" when read.
    void setOption(int id, int value, int size) override;
    int getOption(int id) override;

    void create(VL_InetAddress const& address, bool stream) override;
    // Blocks until the system completes or refuses the connection (the read time-out does not
    // apply), or, with a time limit, until that passes: then the failure is that of a host that
    // does not answer, "(ETIMEDOUT) Operation timed out". Every failure closes the socket and is
    // raised as IOException with the mapped text, an unknown host as UnknownHostException.
    void connect(UTL_String const& host, int port) override;
    void connect(VL_InetAddress const& address, int port) override;
    void connect(VL_InetAddress const& address, int port, unsigned int ms) override;
    void bind(VL_InetAddress const& address, int port) override;
    void listen(int backlog) override;
    // With a time-out set, InterruptedIOException "Accept timed out" when none arrives in time.
    void accept(SocketImpl* s) override;

    InputStream* getInputStream() override;
    OutputStream* getOutputStream() override;
    int getDescriptor() override;
    SocketDescriptor& sharedDescriptor() override { return m_descriptor; }
    int available() const override;

    // Returns at least one byte, waiting at most the time-out when one is set
    // (InterruptedIOException "Read timed out"; the socket stays usable). The peer's close
    // raises SocketException "EOF"; a close by this side meanwhile "Socket was closed".
    // n = 0 returns 0 at once.
    int read(unsigned char* b, int off, int n) override;
    // Sends all n bytes or raises SocketException.
    void write(unsigned char const* b, int off, int n) override;
    // Sends all of each piece in order, with one system call while the socket takes everything
    // at once (up to the system's limit of pieces per call); raised as write() raises, with
    // nothing sent when a piece is invalid.
    void writeGathered(GatherPiece const* pieces, int count);
    // Shuts the socket down (waking a blocked read, write or accept on another thread) and
    // closes it; the descriptor number is released once no call is using it.
    void close() override;
    [[noreturn]] void RaiseSocketException(int error) override;

private:
    void setSocketOption(int level, int name, void const* value, socklen_t size, char const* failure);
    void getSocketOption(int level, int name, void* value, socklen_t size, char const* failure);
    [[noreturn]] void raiseWaitFailure(SocketDescriptor::Use const& use, char const* failure);
    void connectAddress(VL_InetAddress const& address, int port, unsigned int ms);
    // connect(2) on a non-blocking descriptor, waiting for the outcome at most ms milliseconds.
    static int connectWithin(int fd, sockaddr const* remote, socklen_t length, unsigned int ms);
    // Sends every byte of count pieces, starting where the system stopped after a partial send;
    // at most IOV_MAX pieces go to one system call.
    static void sendAll(SocketDescriptor::Use const& use, iovec* pieces, int count);
    void adoptConnection(int fd, SocketAddress const& peer, int localPort);

    std::atomic<int> m_timeout;
    mutable SocketDescriptor m_descriptor;
    std::mutex m_streamLock;
    std::unique_ptr<ImplInputStream<PlainSocketImpl>> m_input;
    std::unique_ptr<ImplOutputStream<PlainSocketImpl>> m_output;
    std::atomic<bool> m_flag;
};
